/*
 * Implements this layer's Win32 file calls over POSIX descriptors. CreateFileA maps access and
 * disposition to open flags and the share mode to an advisory flock, then wraps the descriptor in
 * a heap TFileHandle whose address is the HANDLE. The other calls recover that object through
 * FileHandleOf and act on its descriptor, and CloseHandle frees it. Failures leave errno as the
 * call that failed set it, for GetLastError to read. CreateFileA keeps a fixed order: open without
 * blocking, fstat, clear O_NONBLOCK, reject directories, lock, and only then truncate.
 */
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/FileHandle.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"

namespace TNux::Posix {

TFileHandle* FileHandleOf(HANDLE handle) {
    // Any other value is taken as a TFileHandle made by CreateFileA.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return nullptr;
    }
    return static_cast<TFileHandle*>(handle);
}

namespace {

// Gives -1 for an unknown disposition, and O_RDONLY when neither read nor write is asked. No
// O_TRUNC is set: CreateFileA truncates after locking. Example: read and write with CREATE_NEW
// give O_CLOEXEC|O_RDWR|O_CREAT|O_EXCL.
int OpenFlags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    bool read = (access & GENERIC_READ) != 0;
    bool write = (access & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            return flags | O_CREAT;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            return flags;
        default:
            return -1;
    }
}

// Share mode 0 holds the file exclusively; sharing reads only still keeps other
// exclusive openers out. Advisory locks bind only openers that take them too, as
// every opener through this layer does.
int LockFor(DWORD shareMode) {
    if (shareMode == 0) {
        return LOCK_EX;
    }
    if ((shareMode & FILE_SHARE_WRITE) == 0) {
        return LOCK_SH;
    }
    return 0;
}

// Errors by which the file system refuses flock itself; with these the open goes on unlocked.
// EWOULDBLOCK, a lock held by another opener, still fails the open.
bool LockUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

// Saves errno across close, so the caller sees the error that caused the failure.
HANDLE Fail(int descriptor) {
    int error = errno;
    close(descriptor);
    errno = error;
    return INVALID_HANDLE_VALUE;
}

}  // namespace
}  // namespace TNux::Posix

using TNux::Posix::FileHandleOf;
using TNux::Posix::TFileHandle;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD, HANDLE) {
    using namespace TNux::Posix;
    int flags = OpenFlags(access, disposition);
    if (name == nullptr || flags < 0) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    // Opening a pipe without a partner, or some devices, would wait: nothing opened
    // here ever does, and reads and writes block as usual afterwards.
    int descriptor = open(NativePath(name).c_str(), flags | O_NONBLOCK, 0666);
    // errno is left as open set it.
    if (descriptor < 0) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return Fail(descriptor);
    }
    // Clears O_NONBLOCK again, so later reads and writes block.
    int statusFlags = fcntl(descriptor, F_GETFL);
    if (statusFlags < 0 || fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        return Fail(descriptor);
    }
    // A directory can be opened read-only, so it is caught after the open, with EISDIR.
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return Fail(descriptor);
    }
    // The lock comes before any truncation: a file held by another opener keeps its bytes.
    int lock = LockFor(shareMode);
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting. Share
    // modes that allow writing take no lock.
    if (lock != 0 && flock(descriptor, lock | LOCK_NB) != 0 && !LockUnsupported(errno)) {
        return Fail(descriptor);
    }
    bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // Only a nonempty regular file is truncated: a FIFO or device is left alone, and an empty file
    // needs no call.
    if (truncate && S_ISREG(status.st_mode) && status.st_size != 0 && ftruncate(descriptor, 0) != 0) {
        return Fail(descriptor);
    }
    // Records the regular flag, file type, device and inode as fstat saw them at open.
    TFileHandle* handle = new (std::nothrow)
        TFileHandle{descriptor, S_ISREG(status.st_mode), status.st_mode & S_IFMT, status.st_dev, status.st_ino};
    if (handle == nullptr) {
        errno = ENOMEM;
        return Fail(descriptor);
    }
    return handle;
}

BOOL CloseHandle(HANDLE handle) {
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr) {
        return FALSE;
    }
    // A descriptor of -1 means an earlier close already failed; this call only frees the object.
    if (file->descriptor < 0) {
        delete file;
        return TRUE;
    }
    // The descriptor is released whatever close says; a failure (a write-back
    // error, say) is still reported, and the object stays for the next close.
    int result = close(file->descriptor);
    file->descriptor = -1;
    // EINTR counts as closed, since the descriptor is already released.
    if (result != 0 && errno != EINTR) {
        return FALSE;
    }
    delete file;
    return TRUE;
}

// Splits the 64-bit size into two halves. Example: 5 GiB = 0x140000000 gives 1 in *sizeHigh and
// 0x40000000 as the result. Without sizeHigh the high half is dropped.
DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    TFileHandle* file = FileHandleOf(handle);
    struct stat status;
    if (file == nullptr || fstat(file->descriptor, &status) != 0) {
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<unsigned long long>(status.st_size);
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD GetFileType(HANDLE handle) {
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr || file->descriptor < 0) {
        return FILE_TYPE_UNKNOWN;
    }
    struct stat status;
    // Uses the type recorded at open; fstat runs only when none was recorded (0). Directories and
    // other types give FILE_TYPE_UNKNOWN.
    status.st_mode = file->type;
    if (status.st_mode == 0 && fstat(file->descriptor, &status) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(status.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISCHR(status.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        return FILE_TYPE_PIPE;
    }
    return FILE_TYPE_UNKNOWN;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    // Without distanceHigh, distance is sign-extended, so a negative LONG moves backward. With it,
    // the halves form one signed 64-bit value: high 1 and low 0 give 0x100000000, and high -1 with
    // low -2 give -2.
    long long offset = distance;
    if (distanceHigh != nullptr) {
        offset = static_cast<long long>((static_cast<unsigned long long>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                        static_cast<DWORD>(distance));
    }
    // Any method other than FILE_BEGIN or FILE_CURRENT is taken as FILE_END.
    int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t position = lseek(file->descriptor, static_cast<off_t>(offset), whence);
    if (position < 0) {
        return INVALID_SET_FILE_POINTER;
    }
    auto unsignedPosition = static_cast<unsigned long long>(position);
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(unsignedPosition >> 32);
    }
    return static_cast<DWORD>(unsignedPosition & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE handle) {
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr) {
        return FALSE;
    }
    // The current position becomes the new end: the file is cut, or extended, to it.
    off_t position = lseek(file->descriptor, 0, SEEK_CUR);
    struct stat status;
    if (position < 0 || fstat(file->descriptor, &status) != 0) {
        return FALSE;
    }
    // Some file systems (ext4) charge as much for a cut to the present size as for
    // a real one.
    return status.st_size == position || ftruncate(file->descriptor, position) == 0;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
    // Zeroed first, so every failure path reports 0 unless some bytes went out.
    if (written != nullptr) {
        *written = 0;
    }
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr) {
        return FALSE;
    }
    const char* bytes = static_cast<const char*>(buffer);
    DWORD total = 0;
    // Writes until all count bytes are out. *written follows progress, so after a failure it says
    // how many bytes were written. A chunk is capped at SSIZE_MAX because write's result is
    // signed.
    while (total < count) {
        std::size_t chunk = count - total;
        if (chunk > SSIZE_MAX) {
            chunk = SSIZE_MAX;
        }
        ssize_t result = write(file->descriptor, bytes + total, chunk);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A zero-byte write would repeat forever, so it ends the loop with EIO.
        if (result == 0) {
            errno = EIO;
            break;
        }
        total += static_cast<DWORD>(result);
        if (written != nullptr) {
            *written = total;
        }
    }
    return total == count ? TRUE : FALSE;
}

// A single read, which may return fewer bytes than count. At the end of the file it gives TRUE
// with *read 0, as Win32 does.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
    if (read != nullptr) {
        *read = 0;
    }
    TFileHandle* file = FileHandleOf(handle);
    if (file == nullptr) {
        return FALSE;
    }
    ssize_t result;
    do {
        result = ::read(file->descriptor, buffer, count);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return FALSE;
    }
    if (read != nullptr) {
        *read = static_cast<DWORD>(result);
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    if (path == nullptr) {
        errno = EINVAL;
        return FALSE;
    }
    // Mode 0777 is narrowed by the process umask; backslashes in the name become slashes.
    return mkdir(TNux::Posix::NativePath(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (path == nullptr) {
        errno = EINVAL;
        return FALSE;
    }
    // unlink leaves errno on failure.
    return unlink(TNux::Posix::NativePath(path).c_str()) == 0 ? TRUE : FALSE;
}
