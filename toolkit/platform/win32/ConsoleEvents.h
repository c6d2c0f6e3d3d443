// The console control routine behind InterruptCleanup.h, open to the tests: they
// call it as the system would, with an ending that returns.
#pragma once

#include "toolkit/platform/Win32.h"

namespace TNux::Win32 {

// What Ctrl-C would end the run with: the status the system's own handling gives.
constexpr UINT kInterruptedStatus = 0xC000013AU;  // STATUS_CONTROL_C_EXIT

// The routine given to SetConsoleCtrlHandler as the program starts. For Ctrl-C,
// Ctrl-Break and closing the console it marks the file held, if any, for removal
// through its handle and ends the run with kInterruptedStatus; other events it
// leaves to the system (FALSE).
BOOL WINAPI OnConsoleEvent(DWORD event);

// How the routine ends the run; the tests put in one that records and returns.
// Null restores the real one.
void SetRunEnding(void (*ending)(UINT status));

}  // namespace TNux::Win32
