// Names as the file system sees them: a backslash the user wrote separates
// directories like a slash.
#pragma once

#include <string>

namespace TNux::Posix {

// The name with every backslash turned into a slash, except in the running
// program's own path and in its directory at the start of a name.
std::string NativePath(const char* name);

// True for the two directory separators, '/' and '\\'.
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace TNux::Posix
