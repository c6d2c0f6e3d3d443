#include "toolkit/platform/InterruptCleanup.h"

#include "toolkit/platform/FileChecks.h"
#include "toolkit/platform/win32/ConsoleEvents.h"

namespace TNux {
namespace Win32 {
namespace {

// The routine runs on a thread of its own: the lock keeps the run's thread from
// creating or closing the file while the routine looks at it, and from then on for
// good.
SRWLOCK lock = SRWLOCK_INIT;
HANDLE heldFile = nullptr;
// The run's thread holds the lock from HoldInterrupts to the arming or disarming.
bool holding = false;

void Lock() {
    if (!holding) {
        AcquireSRWLockExclusive(&lock);
    }
    holding = false;
}

// Ends at once: ExitProcess would run the runtime's clean-up, which may wait for a
// lock that the stopped thread of the run holds. Closing the handles on the way out
// removes the marked file.
void EndRun(UINT status) { TerminateProcess(GetCurrentProcess(), status); }

void (*runEnding)(UINT) = EndRun;

// Added as the program starts. Left to the system's own handling, an event that
// came before the file was created would end the run from another thread at some
// later moment, perhaps once the file exists; answered here, it ends the run at
// once, or waits for the file to be armed and removes it. A run started with
// Ctrl-C ignored gets no Ctrl-C event at all, as before.
[[maybe_unused]] const BOOL routineAdded = SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

}  // namespace

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    AcquireSRWLockExclusive(&lock);
    HANDLE file = heldFile;
    heldFile = nullptr;
    if (file != nullptr) {
        DeleteHeldFile(file, nullptr);
    }
    runEnding(kInterruptedStatus);
    // Only an ending that returns (the tests') gets here.
    ReleaseSRWLockExclusive(&lock);
    return TRUE;
}

void SetRunEnding(void (*ending)(UINT status)) { runEnding = ending != nullptr ? ending : EndRun; }

}  // namespace Win32

void HoldInterrupts() {
    if (!Win32::holding) {
        AcquireSRWLockExclusive(&Win32::lock);
        Win32::holding = true;
    }
}

void ArmInterruptCleanup(HANDLE file, const char*) {
    Win32::Lock();
    Win32::heldFile = file;
    ReleaseSRWLockExclusive(&Win32::lock);
}

void DisarmInterruptCleanup() {
    Win32::Lock();
    Win32::heldFile = nullptr;
    ReleaseSRWLockExclusive(&Win32::lock);
}

// The console's events come on a thread of their own: which thread runs the
// work does not matter.
void BlockInterruptsForThreadStart() {}

void UnblockInterruptsAfterThreadStart() {}

}  // namespace TNux
