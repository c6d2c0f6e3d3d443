// A large named source read as two parts of text at once: each part is read with
// positioned reads, so that two threads can read it beside each other, with the
// conversions TTextBlockReader makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace TNux {

class TTextPart {
public:
    TTextPart() = default;

    // Reads up to size bytes of the part's text into buffer; fewer only at its
    // end. Returns 0 when no more text comes: at the part's end, at a 0x1A byte
    // (the text's end), or after a read error.
    std::size_t Read(char* buffer, std::size_t size);

    // A read error ended the part.
    bool Failed() const { return failed; }
    // A 0x1A byte ended the text inside the part: nothing after it is text.
    bool EndedByMark() const { return endedByMark; }

private:
    friend bool SplitText(std::FILE* stream, std::uint64_t minimum, TTextPart& first, TTextPart& second);

    int descriptor = -1;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    bool ended = true;
    bool failed = false;
    bool endedByMark = false;
};

// Splits the rest of stream, a named source opened by OpenTextFile and not read
// yet, into two parts: first up to just past a line feed near the middle of the
// file, second from there to the file's end. Every line of the text lies whole
// in one of them. False where the platform's text mode or the file (not a
// regular file, smaller than minimum bytes, no line feed near its middle) does
// not allow it: the stream is then read whole as before. The stream's own
// position is left as it is either way.
bool SplitText(std::FILE* stream, std::uint64_t minimum, TTextPart& first, TTextPart& second);

}  // namespace TNux
