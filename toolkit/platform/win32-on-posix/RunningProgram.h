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
// can be, which is far cheaper than asking the system. keptFile, when given,
// receives the descriptor the check read the file through (-1 without a path).
std::string VerifiedImagePath(const char* execPath, int* keptFile = nullptr);

// The file at path opened for reading, or -1 (errno set); the caller closes it.
// For the program's own path this is, once, the descriptor ExecutablePath's
// check already holds, so that the file is not opened twice at start-up.
int OpenProgramFile(const std::string& path);

// True when the file with this status is the one the program runs from, even if
// it has been renamed or removed since the program started.
bool IsRunningProgram(const struct stat& status);

}  // namespace TNux::Posix
