// The file the program runs from.
#pragma once

#include <string>

#include <sys/stat.h>

namespace TNux::Posix {

// The running program's file path as the system gives it; empty when unknown.
const std::string& ExecutablePath();

// True when the file with this status is the one the program runs from, even if
// it has been renamed or removed since the program started.
bool IsRunningProgram(const struct stat& status);

}  // namespace TNux::Posix
