// Parts of path names. Both '/' and '\\' separate directories, on every platform.
#pragma once

namespace TNux {

// The file-name part of path: what follows its last separator (a trailing
// separator does not start a new name).
char* FindFileName(const char* path);

// The extension of path's file-name part, from its last '.'; the end of path when
// the file-name part has none.
char* FindExtension(const char* path);

// Replaces path's extension by extension (or appends it), in a buffer of MAX_PATH
// bytes. False, with path unchanged, when the result would not fit.
bool RenameExtension(char* path, const char* extension);

}  // namespace TNux
