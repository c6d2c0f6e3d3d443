// BeginUpdateResourceA, UpdateResourceA and EndUpdateResourceA for program files.
//
// The update gathers the file's resources in memory; the commit writes a new file
// beside the program (its code, then the new image and its trailer), flushes it,
// gives it the program's owner, mode and extended attributes and renames it over
// the program, so an interrupted update never leaves a broken program behind.
//
// The update holds the program file open from its start: the commit replaces that
// very file or nothing. Commits of one file take turns through a lock on it, held
// until the file has been replaced.
#include "toolkit/platform/win32-on-posix/ResourceUpdate.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/DescriptorIo.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"
#include "toolkit/platform/win32-on-posix/RunningProgram.h"

namespace {

using TNux::Posix::TDescriptor;
using TNux::Posix::TResourceImage;

struct TResourceUpdate {
    TResourceUpdate(std::string path, int file) : path(std::move(path)), file(file) {}

    std::string path;  // as the file system sees it
    TResourceImage image;
    TDescriptor file;  // the program file the update began with
    bool claimed = false;
};

bool IsIntegerResource(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the first size bytes of one descriptor to another.
bool CopyPrefix(int from, int to, std::uint64_t size) {
    char buffer[1 << 16];
    for (std::uint64_t offset = 0; offset < size;) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, size - offset));
        if (!TNux::Posix::ReadAt(from, buffer, chunk, offset) || !TNux::Posix::WriteAll(to, buffer, chunk)) {
            return false;
        }
        offset += chunk;
    }
    return true;
}

// The name of a new file beside the program while it has one, for the removal on
// an interrupting signal. Set and cleared only with those signals blocked.
char gNamedReplacement[PATH_MAX + 64];
volatile std::sig_atomic_t gReplacementNamed = 0;

const int kInterruptingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the named new file, then ends the run as the signal would have.
void RemoveReplacementAndEnd(int signalNumber) {
    if (gReplacementNamed != 0) {
        unlink(gNamedReplacement);
        gReplacementNamed = 0;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);  // delivered once the handler returns
}

// Blocks the interrupting signals for its lifetime: a name is made or given up
// and recorded as one step.
class TSignalsHeld {
public:
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : kInterruptingSignals) {
            sigaddset(&held, signalNumber);
        }
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~TSignalsHeld() {
        int error = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        errno = error;
    }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t previous;
};

// While a new file has a name, an interrupting signal removes it before it ends
// the run. A signal that is ignored stays ignored, and one that someone else
// handles is left to that handler.
class TRemovalOnSignal {
public:
    TRemovalOnSignal() {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveReplacementAndEnd;
        sigemptyset(&action.sa_mask);
        for (int signalNumber : kInterruptingSignals) {
            sigaddset(&action.sa_mask, signalNumber);
        }
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            struct sigaction current;
            installed[i] = sigaction(kInterruptingSignals[i], nullptr, &current) == 0 &&
                           current.sa_handler == SIG_DFL &&
                           sigaction(kInterruptingSignals[i], &action, &previous[i]) == 0;
        }
    }
    ~TRemovalOnSignal() {
        int error = errno;
        for (std::size_t i = 0; i < kSignalCount; ++i) {
            if (installed[i]) {
                sigaction(kInterruptingSignals[i], &previous[i], nullptr);
            }
        }
        errno = error;
    }
    TRemovalOnSignal(const TRemovalOnSignal&) = delete;
    TRemovalOnSignal& operator=(const TRemovalOnSignal&) = delete;

private:
    static constexpr std::size_t kSignalCount = sizeof kInterruptingSignals / sizeof kInterruptingSignals[0];
    bool installed[kSignalCount] = {};
    struct sigaction previous[kSignalCount];
};

// Records the name for the removal on a signal; false (ENAMETOOLONG) when it does
// not fit, and then the file must not be made under it.
bool RecordName(const std::string& name) {
    if (name.size() >= sizeof gNamedReplacement) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(gNamedReplacement, name.c_str(), name.size() + 1);
    gReplacementNamed = 1;
    return true;
}

// A new file beside the program. Where the system allows it the file has no name
// until it is complete, so an interrupted update leaves nothing behind; elsewhere it
// is a uniquely named one, removed on failure and on an interrupting signal.
class TReplacement {
public:
    explicit TReplacement(const std::string& program) : program(program) {
#ifdef O_TMPFILE
        descriptor = open(DirectoryOf(program).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            return;
        }
#endif
        std::string candidate = program + ".XXXXXX";
        TSignalsHeld held;
        if (!RecordName(candidate)) {
            return;
        }
        descriptor = mkstemp(gNamedReplacement);
        if (descriptor < 0) {
            gReplacementNamed = 0;
            return;
        }
        name = gNamedReplacement;
    }

    ~TReplacement() {
        int error = errno;
        if (descriptor >= 0) {
            close(descriptor);
        }
        if (!name.empty()) {
            TSignalsHeld held;
            unlink(name.c_str());
            gReplacementNamed = 0;
        }
        errno = error;
    }

    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;

    int Get() const { return descriptor; }

    // Closes the complete file and renames it over the program; false (errno set)
    // when any step fails, and the program stays as it was.
    bool Commit() {
        if (name.empty() && !LinkBesideProgram()) {
            return false;
        }
        int closed = close(descriptor);
        descriptor = -1;
        if (closed != 0 && errno != EINTR) {
            return false;
        }
        // A signal just after the rename finds the name gone: nothing is removed.
        if (rename(name.c_str(), program.c_str()) != 0) {
            return false;
        }
        gReplacementNamed = 0;
        name.clear();
        return true;
    }

private:
    // Gives the unnamed file a unique name beside the program.
    bool LinkBesideProgram() {
        std::string source = "/proc/self/fd/" + std::to_string(descriptor);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = program + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
            TSignalsHeld held;
            if (!RecordName(candidate)) {
                return false;
            }
            if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name = candidate;
                return true;
            }
            gReplacementNamed = 0;
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    std::string program;
    std::string name;  // empty while the file has none
    int descriptor = -1;
    TRemovalOnSignal removal;
};

// Settings the process may not make (another owner, a security label it may not
// give) are left as the new file has them.
bool NotPermitted(int error) { return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP; }

// Gives the new file the program's owner, group and mode. An owner or group that
// this process may not give is not kept, and then neither is the set-user-ID or
// set-group-ID bit that would hand its rights to someone else.
bool KeepOwnerAndMode(int to, const struct stat& program) {
    struct stat now;
    if ((fchown(to, program.st_uid, program.st_gid) != 0 && !NotPermitted(errno)) || fstat(to, &now) != 0) {
        return false;
    }
    // Where the owner may not be given, the group alone may be.
    if (now.st_gid != program.st_gid &&
        ((fchown(to, static_cast<uid_t>(-1), program.st_gid) != 0 && !NotPermitted(errno)) || fstat(to, &now) != 0)) {
        return false;
    }
    mode_t mode = program.st_mode & 07777;
    if (now.st_uid != program.st_uid) {
        mode &= ~static_cast<mode_t>(S_ISUID);
    }
    if (now.st_gid != program.st_gid) {
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return fchmod(to, mode) == 0;
}

// Carries the program's extended attributes (file capabilities, security labels,
// access lists, user attributes) over to the new file. Attributes that the file
// system or the process does not allow are left out. They are set after the owner
// and every write: both take the file capabilities away.
bool KeepExtendedAttributes(int from, int to) {
#ifdef __linux__
    std::vector<char> names;
    for (int attempt = 0;; ++attempt) {
        ssize_t size = flistxattr(from, nullptr, 0);
        if (size < 0) {
            return NotPermitted(errno);
        }
        names.resize(static_cast<std::size_t>(size));
        size = size > 0 ? flistxattr(from, names.data(), names.size()) : 0;
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE || attempt == 3) {
            return false;
        }
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = size > 0 ? fgetxattr(from, name, value.data(), value.size()) : 0;
        }
        if (size < 0) {
            if (errno == ENODATA || NotPermitted(errno)) {
                continue;  // gone meanwhile, or not this process's to read
            }
            return false;
        }
        if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0 && !NotPermitted(errno)) {
            return false;
        }
    }
#else
    (void)from;
    (void)to;
#endif
    return true;
}

// Waits for the turn to replace the program file and makes sure that the path
// still names the file the update began with. errno tells why when it does not.
bool Claim(TResourceUpdate& update) {
    if (update.claimed) {
        return true;
    }
    while (flock(update.file.Get(), LOCK_EX) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
            break;  // no locks here: the check below still holds
        }
        if (errno != EINTR) {
            return false;
        }
    }
    struct stat held;
    struct stat named;
    if (fstat(update.file.Get(), &held) != 0) {
        return false;
    }
    if (stat(update.path.c_str(), &named) != 0) {
        return false;
    }
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        // The file the update began with is no longer under this name.
        errno = ENOENT;
        return false;
    }
    update.claimed = true;
    return true;
}

// Writes the program's code and the new image to a new file beside it, then
// renames that over the program. errno tells why when it fails.
bool Commit(TResourceUpdate& update) {
    if (!Claim(update)) {
        return false;
    }
    int program = update.file.Get();
    struct stat status;
    if (fstat(program, &status) != 0) {
        return false;
    }
    TResourceImage old;
    std::uint64_t codeSize = 0;
    TNux::Posix::ReadAppendedImage(program, old, &codeSize);

    TReplacement replacement(update.path);
    if (replacement.Get() < 0) {
        return false;
    }
    std::string image = update.image.Serialize();
    std::string trailer = TNux::Posix::MakeTrailer(image.size());
    return CopyPrefix(program, replacement.Get(), codeSize) &&
           TNux::Posix::WriteAll(replacement.Get(), image.data(), image.size()) &&
           TNux::Posix::WriteAll(replacement.Get(), trailer.data(), trailer.size()) &&
           KeepOwnerAndMode(replacement.Get(), status) && KeepExtendedAttributes(program, replacement.Get()) &&
           fsync(replacement.Get()) == 0 && replacement.Commit();
}

// The program file has to be readable now, and replaceable at the commit:
// writable itself (a running program reports ETXTBSY, which the rename
// sidesteps) and in a writable directory. The running program's own path must
// name the file it runs from: a path left behind by a file that was replaced
// since (or one that ends in " (deleted)") names another file.
bool CanReplace(const std::string& path, int file) {
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (path == TNux::Posix::ExecutablePath() && !TNux::Posix::IsRunningProgram(status)) {
        errno = ENOENT;
        return false;
    }
    return (access(path.c_str(), W_OK) == 0 || errno == ETXTBSY) && access(DirectoryOf(path).c_str(), W_OK | X_OK) == 0;
}

}  // namespace

HANDLE BeginUpdateResourceA(LPCSTR path, BOOL deleteExistingResources) {
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::string native = TNux::Posix::NativePath(path);
    TDescriptor file(open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (!CanReplace(native, file.Get())) {
        return nullptr;
    }
    auto* update = new (std::nothrow) TResourceUpdate(native, file.Get());
    if (update == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    file.Release();
    if (!deleteExistingResources) {
        // A file without resources of its own starts from none.
        TNux::Posix::LoadFileImage(native.c_str(), update->image);
    }
    return update;
}

BOOL UpdateResourceA(HANDLE handle, LPCSTR type, LPCSTR name, WORD language, LPVOID data, DWORD size) {
    auto* update = static_cast<TResourceUpdate*>(handle);
    if (update == nullptr || !IsIntegerResource(type) || !IsIntegerResource(name)) {
        errno = EINVAL;
        return FALSE;
    }
    auto typeId = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(type));
    auto nameId = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    if (data == nullptr) {
        if (size != 0) {
            errno = EINVAL;
            return FALSE;
        }
        update->image.Remove(typeId, nameId, language);
        return TRUE;
    }
    try {
        update->image.Set(typeId, nameId, language, std::string(static_cast<const char*>(data), size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return FALSE;
    }
    return TRUE;
}

BOOL EndUpdateResourceA(HANDLE handle, BOOL discard) {
    auto* update = static_cast<TResourceUpdate*>(handle);
    if (update == nullptr) {
        errno = EINVAL;
        return FALSE;
    }
    bool committed = discard != FALSE || Commit(*update);
    int error = errno;
    delete update;
    errno = error;
    return committed ? TRUE : FALSE;
}

namespace TNux::Posix {

bool ClaimResourceUpdate(HANDLE handle) {
    auto* update = static_cast<TResourceUpdate*>(handle);
    if (update == nullptr) {
        errno = EINVAL;
        return false;
    }
    return Claim(*update);
}

}  // namespace TNux::Posix
