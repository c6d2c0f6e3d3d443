// Names as the file system sees them: a backslash the user wrote separates
// directories like a slash.
#pragma once

#include <string>

#include <sys/stat.h>

namespace TNux::Posix {

// The name with every backslash turned into a slash, except in the running
// program's own path and in its directory at the start of a name.
std::string NativePath(const char* name);

// The running program's file path as the system gives it; empty when unknown.
const std::string& ExecutablePath();

// True when the file with this status is the one the program runs from, even if
// it has been renamed or removed since the program started.
bool IsRunningProgram(const struct stat& status);

// True for the two directory separators, '/' and '\\'.
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace TNux::Posix
