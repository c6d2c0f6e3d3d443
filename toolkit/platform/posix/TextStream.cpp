#include "platform/TextStream.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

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
