/*
 * Provides small POSIX I/O helpers: a descriptor owner that closes on destruction, and loops that
 * retry EINTR and continue after partial transfers. ReadAt uses pread and so leaves the file
 * position alone, while WriteAll uses write and moves it.
 */
#include "toolkit/platform/win32-on-posix/DescriptorIo.h"

#include <cerrno>

#include <unistd.h>

namespace TNux::Posix {

TDescriptor::~TDescriptor() {
    // The destructor often runs while an error is being reported; errno is saved so the close
    // cannot overwrite it.
    int error = errno;
    Close();
    errno = error;
}

bool TDescriptor::Close() {
    if (descriptor < 0) {
        return true;
    }
    int result = close(descriptor);
    descriptor = -1;
    // The descriptor is marked gone before the result is checked, so it is never closed twice;
    // EINTR counts as closed.
    return result == 0 || errno == EINTR;
}

long long ReadSomeAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
    while (true) {
        ssize_t count = pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

bool ReadAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        long long count = ReadSomeAt(descriptor, bytes, size, offset);
        // A count of 0 means the file ended before size bytes were read, reported as EIO.
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
        offset += static_cast<std::uint64_t>(count);
    }
    return true;
}

bool WriteAll(int descriptor, const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes for a nonzero size would repeat forever, so it ends with EIO.
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace TNux::Posix
