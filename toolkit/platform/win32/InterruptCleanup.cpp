#include "platform/InterruptCleanup.h"

#include "platform/FileChecks.h"
#include "platform/win32/ConsoleEvents.h"

namespace TNux {
namespace Win32 {
namespace {

// The routine runs on a thread of its own: the lock keeps the run's thread from
// closing the file while the routine marks it, and from then on for good.
SRWLOCK lock = SRWLOCK_INIT;
HANDLE heldFile = nullptr;
bool routineAdded = false;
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

}  // namespace

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    AcquireSRWLockExclusive(&lock);
    HANDLE file = heldFile;
    heldFile = nullptr;
    if (file == nullptr) {
        ReleaseSRWLockExclusive(&lock);
        return FALSE;
    }
    DeleteHeldFile(file, nullptr);
    runEnding(kInterruptedStatus);
    // Only an ending that returns (the tests') gets here.
    ReleaseSRWLockExclusive(&lock);
    return TRUE;
}

void SetRunEnding(void (*ending)(UINT status)) { runEnding = ending != nullptr ? ending : EndRun; }

}  // namespace Win32

void HoldInterrupts() {
    // Added once and left: with no file held it passes every event on. A run started
    // with Ctrl-C ignored gets no Ctrl-C event at all, as before.
    if (!Win32::routineAdded) {
        Win32::routineAdded = SetConsoleCtrlHandler(Win32::OnConsoleEvent, TRUE) != FALSE;
    }
    if (!Win32::holding) {
        AcquireSRWLockExclusive(&Win32::lock);
        Win32::holding = true;
    }
}

void ArmInterruptCleanup(HANDLE file, const char*) {
    if (!Win32::routineAdded) {
        Win32::routineAdded = SetConsoleCtrlHandler(Win32::OnConsoleEvent, TRUE) != FALSE;
    }
    Win32::Lock();
    Win32::heldFile = file;
    ReleaseSRWLockExclusive(&Win32::lock);
}

void DisarmInterruptCleanup() {
    Win32::Lock();
    Win32::heldFile = nullptr;
    ReleaseSRWLockExclusive(&Win32::lock);
}

}  // namespace TNux
