// Reading text the way the Windows C runtime reads a stream in text mode:
// CR LF arrives as LF, a lone CR stays, and a 0x1A byte ends the stream.
#pragma once

#include <cstddef>
#include <cstdio>

namespace TNux {

// Opens the named file for reading in text mode. Returns null when it cannot be
// opened, with the last-error value set; a directory is refused like a missing file.
std::FILE* OpenTextFile(const char* name);

// Opens the named file for reading in text mode only when it is a regular file
// (links followed). Never blocks: a pipe, a device or a directory is refused (null).
std::FILE* OpenRegularTextFile(const char* name);

// Reads one line like fgets: at most size - 1 characters, up to and including the
// line feed, NUL-terminated. Returns null when not a single character could be read
// (end of stream, a 0x1A byte, or a read error: ferror tells which).
char* ReadTextLine(char* buffer, int size, std::FILE* stream);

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
