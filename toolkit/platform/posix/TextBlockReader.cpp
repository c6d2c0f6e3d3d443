// Block reads with the conversions of text mode done here: the stream is read as
// bytes, as POSIX systems have no text mode of their own.
#include "toolkit/platform/TextBlockReader.h"

#include <cstring>

#include "toolkit/platform/posix/TextModeBytes.h"

namespace TNux {

std::size_t TTextBlockReader::Read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (!ended && count < size) {
        std::size_t got = std::fread(buffer + count, 1, size - count, stream);
        if (got == 0) {
            ended = true;
            break;
        }
        // A short read that met the end of the stream is the last: asking again
        // would cost one more empty read (and a terminal one more end of input).
        bool last = got < size - count && std::feof(stream);
        char* text = buffer + count;
        if (auto* end = static_cast<char*>(std::memchr(text, kEndOfText, got))) {
            stoppedAtEnd = true;
            bytesAfterEnd = end + 1 < text + got;
            got = static_cast<std::size_t>(end - text);
            ended = true;
        }
        got = JoinCrLf(text, got);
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
        if (last) {
            ended = true;
        }
    }
    return count;
}

bool TTextBlockReader::BytesFollowEnd() {
    if (stoppedAtEnd && !bytesAfterEnd) {
        bytesAfterEnd = std::getc(stream) != EOF;
    }
    return bytesAfterEnd;
}

}  // namespace TNux
