// The run: banner, command line, sources, listing, required keys, output; or the
// command that ends the run early (usage, a rejected option, a string-table command).
#pragma once

#include "toolkit/platform/Win32.h"

// Runs genzov with the command line; returns the exit status, 0 or 1.
int RunGenZov(int argc, char* argv[]);

// Empties buffer (MAX_PATH bytes) and fills it with the full file path of module,
// or of the program's own module when module is null; returns buffer. A path that
// does not fit leaves it empty, with the last error ERROR_FILENAME_EXCED_RANGE.
char* GetModulePath(char* buffer, HINSTANCE module);
