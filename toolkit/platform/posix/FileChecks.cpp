/*
 * POSIX forms of the two checks, with errno as the last-error value. One classifies a name with
 * stat, links followed, without opening it. The other resolves the path to its real target and
 * unlinks it only when that target's device and inode equal those recorded in the handle's
 * TFileHandle.
 */
#include "toolkit/platform/FileChecks.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/win32-on-posix/FileHandle.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"

namespace TNux {

bool NamesNothingOrRegularFile(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return false;
    }
    struct stat status;
    if (stat(Posix::NativePath(path).c_str(), &status) != 0) {
        // A dangling link counts as nothing: creating through it makes a regular file.
        return errno == ENOENT;
    }
    if (S_ISREG(status.st_mode)) {
        return true;
    }
    // A directory reports EISDIR; a pipe, device or socket reports EINVAL.
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
}

bool DeleteHeldFile(HANDLE handle, const char* path) {
    Posix::TFileHandle* file = Posix::FileHandleOf(handle);
    if (file == nullptr || path == nullptr) {
        errno = EINVAL;
        return false;
    }
    // Only a handle recorded as a regular file is ever removed.
    if (!file->regular) {
        errno = EINVAL;
        return false;
    }
    // The link's target is what was written; a link itself stays.
    std::unique_ptr<char, decltype(&std::free)> target(realpath(Posix::NativePath(path).c_str(), nullptr), &std::free);
    if (target == nullptr) {
        return false;
    }
    struct stat status;
    // realpath has already followed every link, so lstat here describes the target itself.
    if (lstat(target.get(), &status) != 0) {
        return false;
    }
    // A different file now at that path has another device or inode; it stays, and ENOENT is
    // reported.
    if (status.st_dev != file->device || status.st_ino != file->inode) {
        errno = ENOENT;
        return false;
    }
    return unlink(target.get()) == 0;
}

}  // namespace TNux
