#include "toolkit/platform/InterruptCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/win32-on-posix/FileHandle.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"

namespace TNux {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the handler reads, prepared before it is installed: it may use nothing that
// allocates or locks.
volatile std::sig_atomic_t armed = 0;
char heldPath[PATH_MAX];
dev_t heldDevice = 0;
ino_t heldInode = 0;
struct sigaction previous[kSignalCount];
bool installed[kSignalCount] = {};
bool holding = false;
sigset_t heldMask;

sigset_t Interruptions() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

// Lets through what HoldInterrupts held back; it is delivered at once.
void LetThrough() {
    if (holding) {
        holding = false;
        sigprocmask(SIG_SETMASK, &heldMask, nullptr);
    }
}

extern "C" void OnInterrupt(int signalNumber) {
    if (armed != 0) {
        armed = 0;
        // The file at the path must still be the one created: a file another run
        // has put there meanwhile stays.
        struct stat status;
        if (lstat(heldPath, &status) == 0 && status.st_dev == heldDevice && status.st_ino == heldInode) {
            unlink(heldPath);
        }
    }
    // Ends the run as the signal would have without the handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace

void HoldInterrupts() {
    if (!holding) {
        sigset_t set = Interruptions();
        holding = sigprocmask(SIG_BLOCK, &set, &heldMask) == 0;
    }
}

void ArmInterruptCleanup(HANDLE handle, const char* path) {
    bool held = holding;
    holding = false;
    DisarmInterruptCleanup();
    holding = held;
    Posix::TFileHandle* file = Posix::FileHandleOf(handle);
    if (file == nullptr || !file->regular || path == nullptr) {
        LetThrough();
        return;
    }
    // The link's target is what is written, as for a failed write; resolved now,
    // while nothing can interrupt the look-up.
    std::unique_ptr<char, decltype(&std::free)> target(realpath(Posix::NativePath(path).c_str(), nullptr), &std::free);
    if (target == nullptr || std::strlen(target.get()) >= sizeof heldPath) {
        LetThrough();
        return;
    }
    std::strcpy(heldPath, target.get());
    heldDevice = file->device;
    heldInode = file->inode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        struct sigaction current;
        if (sigaction(kSignals[index], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = OnInterrupt;
        // One interruption at a time: a second one waits until the first has ended the run.
        sigfillset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        installed[index] = sigaction(kSignals[index], &handler, &previous[index]) == 0;
    }
    LetThrough();
}

void DisarmInterruptCleanup() {
    // Cleared first: a signal from here on removes nothing.
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        if (installed[index]) {
            sigaction(kSignals[index], &previous[index], nullptr);
            installed[index] = false;
        }
    }
    LetThrough();
}

namespace {

sigset_t beforeThreadStart;

}  // namespace

void BlockInterruptsForThreadStart() {
    sigset_t set = Interruptions();
    pthread_sigmask(SIG_BLOCK, &set, &beforeThreadStart);
}

void UnblockInterruptsAfterThreadStart() { pthread_sigmask(SIG_SETMASK, &beforeThreadStart, nullptr); }

}  // namespace TNux
