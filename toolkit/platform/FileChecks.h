// File services that the Windows API calls leave to their caller: telling what a
// name stands for before anything opens it, and removing the file a handle holds.
#pragma once

#include "toolkit/platform/Win32.h"

namespace TNux {

// True when path names nothing yet or a regular file (links followed). Told without
// opening it, so it never blocks. False otherwise (a directory, a pipe, a device, a
// socket, or a failed look-up), with the last error set to the reason.
bool NamesNothingOrRegularFile(const char* path);

// Removes the regular file that file (from CreateFileA, with DELETE access) was
// opened on, reached through path with links followed, while the handle still holds
// it: a file that path leads to by now but that is not the one held is never
// removed. True when removed; false, with the last error set, when nothing was.
bool DeleteHeldFile(HANDLE file, const char* path);

}  // namespace TNux
