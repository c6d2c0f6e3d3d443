// The file the program runs from.
#pragma once

#include <string>

#include <sys/stat.h>

namespace TNux::Posix {

// The running program's file path as the system gives it; empty when unknown.
const std::string& ExecutablePath();

// The real path (symbolic links resolved) of the file at the absolute path
// execPath, when that file is the running program's image; empty otherwise: for
// a relative path, a path no longer there, a file of other contents, or an image
// without a build ID to tell. The program's own path is taken from here when it
// can be, which is far cheaper than asking the system.
std::string VerifiedImagePath(const char* execPath);

// True when the file with this status is the one the program runs from, even if
// it has been renamed or removed since the program started.
bool IsRunningProgram(const struct stat& status);

}  // namespace TNux::Posix
