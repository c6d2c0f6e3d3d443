#include "toolkit/platform/TextStream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/win32-on-posix/DescriptorIo.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"

namespace TNux {

namespace {
constexpr int kEndOfText = 0x1A;
}

std::FILE* OpenTextFile(const char* name) {
    std::FILE* stream = std::fopen(Posix::NativePath(name).c_str(), "r");
    if (stream == nullptr) {
        return nullptr;
    }
    struct stat status;
    if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    // Read in large blocks straight into the reader's own buffer: a buffer here
    // would only cost a second read a block, and the call that sizes it.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

std::FILE* OpenRegularTextFile(const char* name) {
    // Opened without waiting, so that a pipe without a writer is refused at once.
    Posix::TDescriptor descriptor(open(Posix::NativePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!descriptor.Valid() || fstat(descriptor.Get(), &status) != 0) {
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    int flags = fcntl(descriptor.Get(), F_GETFL);
    if (flags < 0 || fcntl(descriptor.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor.Get(), "r");
    if (stream != nullptr) {
        descriptor.Release();
    }
    return stream;
}

char* ReadTextLine(char* buffer, int size, std::FILE* stream) {
    if (size <= 0) {
        return nullptr;
    }
    int count = 0;
    flockfile(stream);
    while (count < size - 1) {
        int c = getc_unlocked(stream);
        if (c == EOF) {
            break;
        }
        if (c == kEndOfText) {
            // Leave the marker in the stream so that every later read ends here too.
            ungetc(c, stream);
            break;
        }
        if (c == '\r') {
            int next = getc_unlocked(stream);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                ungetc(next, stream);
            }
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    funlockfile(stream);
    if (count == 0) {
        return nullptr;
    }
    buffer[count] = '\0';
    return buffer;
}

}  // namespace TNux
