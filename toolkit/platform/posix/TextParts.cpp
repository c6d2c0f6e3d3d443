// Parts of a regular file read with pread: the descriptor's position is shared by
// nobody.
#include "toolkit/platform/TextParts.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/posix/TextModeBytes.h"
#include "toolkit/platform/win32-on-posix/DescriptorIo.h"

namespace TNux {

namespace {

// The middle is looked for this far: a file whose lines are all longer is read
// whole.
constexpr std::size_t kMiddleSearch = 1 << 16;

}  // namespace

// Reads the part from offset on, at most size bytes, without moving the descriptor's position; a
// 0x1A byte ends the part and each CR LF becomes one LF, so fewer bytes can come back than were
// read.
std::size_t TTextPart::Read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (!ended && count < size) {
        // Capped at what is left of the part: with offset 900 and end 1000, at most 100 bytes are
        // asked for.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size - count, end - offset));
        long long got = wanted == 0 ? 0 : Posix::ReadSomeAt(descriptor, buffer + count, wanted, offset);
        // A negative count is a failed read and sets failed as well as ended.
        if (got <= 0) {
            failed = got < 0;
            ended = true;
            break;
        }
        offset += static_cast<std::uint64_t>(got);
        char* text = buffer + count;
        std::size_t length = static_cast<std::size_t>(got);
        if (auto* mark = static_cast<char*>(std::memchr(text, kEndOfText, length))) {
            length = static_cast<std::size_t>(mark - text);
            endedByMark = true;
            ended = true;
        }
        length = JoinCrLf(text, length);
        count += length;
        // A CR that ended the block waits for the byte after it.
        if (!ended && length > 0 && text[length - 1] == '\r' && offset < end) {
            char next = 0;
            // Looked at only within the part, and taken (offset moved past it) only when it is an
            // LF, so a CR just before the part's end stays a CR.
            long long peeked = Posix::ReadSomeAt(descriptor, &next, 1, offset);
            if (peeked < 0) {
                failed = true;
                ended = true;
            } else if (peeked == 1 && next == '\n') {
                text[length - 1] = '\n';
                ++offset;
            }
        }
    }
    return count;
}

// Splits the rest of a regular file, from its current position, at the first line feed at or after
// the middle, so both parts hold whole lines; a pipe, a rest shorter than minimum or no line feed
// within kMiddleSearch bytes gives false with both parts left as they were.
bool SplitText(std::FILE* stream, std::uint64_t minimum, TTextPart& first, TTextPart& second) {
    const int descriptor = fileno(stream);
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < minimum) {
        return false;
    }
    const off_t start = lseek(descriptor, 0, SEEK_CUR);
    if (start < 0 || status.st_size < start || static_cast<std::uint64_t>(status.st_size - start) < minimum) {
        return false;
    }
    const auto begin = static_cast<std::uint64_t>(start);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t middle = begin + (size - begin) / 2;
    char block[kMiddleSearch];
    long long got = Posix::ReadSomeAt(descriptor, block, sizeof block, middle);
    const void* lineFeed = got > 0 ? std::memchr(block, '\n', static_cast<std::size_t>(got)) : nullptr;
    if (lineFeed == nullptr) {
        return false;
    }
    // Just past the line feed, which ends the first part: one at index 10 of the block gives
    // middle + 11.
    const std::uint64_t boundary = middle + static_cast<std::uint64_t>(static_cast<const char*>(lineFeed) - block) + 1;
    first = TTextPart();
    first.descriptor = descriptor;
    first.offset = begin;
    first.end = boundary;
    first.ended = false;
    second = TTextPart();
    second.descriptor = descriptor;
    second.offset = boundary;
    second.end = std::numeric_limits<std::uint64_t>::max();
    second.ended = false;
    return true;
}

}  // namespace TNux
