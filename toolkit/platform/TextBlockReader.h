// Reading a text-mode stream in blocks, with the conversions that ReadTextLine
// (TextStream.h) makes line by line.
#pragma once

#include <cstddef>
#include <cstdio>

namespace TNux {

// Reads a text-mode stream in large blocks, which costs far less per byte than
// line reads. Gives the same text that ReadTextLine gives line by line.
class TTextBlockReader {
public:
    explicit TTextBlockReader(std::FILE* stream) : stream(stream) {}

    // Reads up to size bytes of text into buffer; fewer only at the end of the
    // text. Returns 0 when no more text comes: at the end of the stream, at a 0x1A
    // byte (for good: the stream is read past it), or after a read error (ferror
    // tells which).
    std::size_t Read(char* buffer, std::size_t size);

    // After Read gave 0: true when a 0x1A byte ended the text while further bytes
    // followed it in the stream (a checker names those; a final 0x1A is usual).
    // May read one byte more. Where the C runtime's text mode stops at 0x1A
    // itself, a named file on disk is read again as bytes to tell; for standard
    // input, a pipe or a device this is false.
    bool BytesFollowEnd();

private:
    std::FILE* stream;
    bool ended = false;
    // 0x1A seen: bytes after it were in the block, or the stream must be asked.
    bool stoppedAtEnd = false;
    bool bytesAfterEnd = false;
};

}  // namespace TNux
