// Removing the output a run holds when the run is interrupted (SIGINT, SIGTERM and
// SIGHUP; on Windows Ctrl-C, Ctrl-Break and closing the console), so that an
// interruption leaves no unfinished file where the old one was.
#pragma once

#include "toolkit/platform/Win32.h"

namespace TNux {

// Makes an interruption wait until the next ArmInterruptCleanup or
// DisarmInterruptCleanup: called before the file is created, so that none can come
// between its creation (which empties an old file) and the arming.
void HoldInterrupts();

// From now until DisarmInterruptCleanup, an interruption removes the regular file
// that file (from CreateFileA, with DELETE access) holds, reached through path as
// DeleteHeldFile reaches it, and then ends the run as that interruption ends it.
// An interruption the run was started to ignore stays ignored.
void ArmInterruptCleanup(HANDLE file, const char* path);

// Lets an interruption end the run again without touching any file (one held back
// by HoldInterrupts then ends it as it would have). Call before
// the file is closed: once closed it is finished (or removed by the caller), and
// no interruption may remove it.
void DisarmInterruptCleanup();

// A thread of the run's own is started between these two: it begins with every
// interruption blocked, so that interruptions reach only the thread that started
// it, where HoldInterrupts can hold them back. One that comes between the two
// waits until the second.
void BlockInterruptsForThreadStart();
void UnblockInterruptsAfterThreadStart();

}  // namespace TNux
