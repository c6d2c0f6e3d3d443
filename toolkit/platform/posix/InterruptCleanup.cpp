#include "toolkit/platform/InterruptCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/win32-on-posix/FileHandle.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"

namespace TNux {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What the handler reads, prepared before it is armed: it may use nothing that
// allocates or locks.
volatile std::sig_atomic_t armed = 0;
char heldPath[PATH_MAX];
dev_t heldDevice = 0;
ino_t heldInode = 0;
// The actions the handler replaced. One that was the default is not put back on
// disarming: the handler, disarmed, ends the run as the default would, and a run
// that ends soon after need not spend calls on it.
struct sigaction previous[kSignalCount];
bool installed[kSignalCount] = {};
bool holding = false;
sigset_t heldMask;

// As many links as the handler follows from the path to the file it names.
constexpr int kMostLinks = 40;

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

// As the system reads an action: SIG_DFL and SIG_IGN whatever the flags.
bool IsDefault(const struct sigaction& action) { return action.sa_handler == SIG_DFL; }

extern "C" void OnInterrupt(int signalNumber);

bool IsHandler(const struct sigaction& action) { return action.sa_handler == OnInterrupt; }

// Removes the held file if at is still the path to it. A link at the path stays:
// what was written is its target, as for a failed write. Its links are followed
// here rather than on arming, which costs the run nothing when no interruption comes.
void RemoveHeldFile() {
    char at[PATH_MAX];
    std::memcpy(at, heldPath, sizeof at);
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat status;
        if (lstat(at, &status) != 0) {
            return;
        }
        if (!S_ISLNK(status.st_mode)) {
            // A file another run has put there meanwhile stays.
            if (status.st_dev == heldDevice && status.st_ino == heldInode) {
                unlink(at);
            }
            return;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(at, target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
            return;
        }
        // A relative target is taken from the link's own folder.
        std::size_t kept = 0;
        if (target[0] != '/') {
            if (char* slash = std::strrchr(at, '/')) {
                kept = static_cast<std::size_t>(slash - at) + 1;
            }
        }
        if (kept + static_cast<std::size_t>(length) >= sizeof at) {
            return;
        }
        std::memcpy(at + kept, target, static_cast<std::size_t>(length));
        at[kept + static_cast<std::size_t>(length)] = '\0';
    }
}

extern "C" void OnInterrupt(int signalNumber) {
    if (armed != 0) {
        armed = 0;
        RemoveHeldFile();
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

// Puts back each action replaced that was not the default.
void PutBackActions() {
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        if (installed[index] && !IsDefault(previous[index])) {
            sigaction(kSignals[index], &previous[index], nullptr);
            installed[index] = false;
        }
    }
}

}  // namespace

void HoldInterrupts() {
    if (!holding) {
        sigset_t set = Interruptions();
        holding = sigprocmask(SIG_BLOCK, &set, &heldMask) == 0;
    }
}

void ArmInterruptCleanup(HANDLE handle, const char* path) {
    // The handler is put in place with interruptions held: one that the run was
    // started to ignore is ignored again before any can reach the handler.
    HoldInterrupts();
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Posix::TFileHandle* file = Posix::FileHandleOf(handle);
    std::string native = path != nullptr ? Posix::NativePath(path) : std::string();
    if (file == nullptr || !file->regular || native.empty() || native.size() >= sizeof heldPath) {
        PutBackActions();
        LetThrough();
        return;
    }
    // The run keeps its working folder: a relative path names the same file later.
    std::memcpy(heldPath, native.c_str(), native.size() + 1);
    heldDevice = file->device;
    heldInode = file->inode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    // One interruption at a time: a second one waits until the first has ended the run.
    sigfillset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < kSignalCount; ++index) {
        // Set, and the action it replaced looked at afterwards: one call for the
        // usual case.
        struct sigaction replaced;
        if (sigaction(kSignals[index], &handler, &replaced) != 0) {
            continue;
        }
        if (replaced.sa_handler == SIG_IGN) {
            // Ignored again; one sent meanwhile is dropped as the ignored one it was.
            sigaction(kSignals[index], &replaced, nullptr);
            installed[index] = false;
            continue;
        }
        // Already in place from an earlier arming: what it replaced then is kept.
        if (!(installed[index] && IsHandler(replaced))) {
            previous[index] = replaced;
        }
        installed[index] = true;
    }
    LetThrough();
}

void DisarmInterruptCleanup() {
    // Cleared first: a signal from here on removes nothing.
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    PutBackActions();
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
