#include "platform/TextStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/DescriptorIo.h"
#include "platform/posix/NativePath.h"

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

std::size_t TTextBlockReader::Read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (!ended && count < size) {
        std::size_t got = std::fread(buffer + count, 1, size - count, stream);
        if (got == 0) {
            ended = true;
            break;
        }
        char* text = buffer + count;
        if (auto* end = static_cast<char*>(std::memchr(text, kEndOfText, got))) {
            got = static_cast<std::size_t>(end - text);
            ended = true;
        }
        // CR LF becomes LF; other CRs stay.
        if (auto* from = static_cast<char*>(std::memchr(text, '\r', got))) {
            char* to = from;
            char* end = text + got;
            for (; from < end; ++from) {
                if (*from != '\r' || from + 1 == end || from[1] != '\n') {
                    *to++ = *from;
                }
            }
            got = static_cast<std::size_t>(to - text);
        }
        count += got;
        // A CR that ended the block waits for the byte after it.
        if (!ended && got > 0 && text[got - 1] == '\r') {
            int next = std::getc(stream);
            if (next == '\n') {
                text[got - 1] = '\n';
            } else if (next != EOF) {
                std::ungetc(next, stream);
            }
        }
    }
    return count;
}

}  // namespace TNux
