// The reading loop of property sources, shared by the plain reading and the one
// that tells a watcher what it does: each is built from it in a file of its own,
// so that genzov carries only the plain one.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "generator/PropertyMap.h"
#include "generator/SourceWatcher.h"
#include "toolkit/platform/TextBlockReader.h"
#include "toolkit/platform/TextStream.h"

namespace PropertyReading {

// Editors that write a byte-order mark would otherwise hide it in the first key.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMarkSize = sizeof kByteOrderMark - 1;

// IsBlank, seen by the compiler in each file that reads.
inline bool Blank(char c) { return c == ' ' || c == '\t'; }

// The length of text without the blanks at its end.
inline std::size_t TrimmedLength(const char* text, std::size_t length) {
    while (length > 0 && Blank(text[length - 1])) {
        --length;
    }
    return length;
}

// Key or value: the bytes from begin to end, trimmed at the end, then at the start.
inline std::string_view Trimmed(const char* begin, const char* end) {
    std::size_t length = TrimmedLength(begin, static_cast<std::size_t>(end - begin));
    while (length > 0 && Blank(*begin)) {
        ++begin;
        --length;
    }
    return std::string_view(begin, length);
}

// Applies one input line of length bytes; tells the watch what became of it.
template <typename Watch>
void ApplyLine(const char* line, std::size_t length, PropertyMap& properties, Watch& watch) {
    // The text ends at the first NUL, line feed or '#'; a line feed can only be last.
    const std::size_t whole = length;
    if (length > 0 && line[length - 1] == '\n') {
        --length;
    }
    if (const void* comment = std::memchr(line, '#', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(comment) - line);
    }
    if (const void* nul = std::memchr(line, '\0', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
    }
    const auto* equals = static_cast<const char*>(std::memchr(line, '=', length));
    if (equals == nullptr) {
        if constexpr (Watch::kWatching) {
            bool blank = Trimmed(line, line + length).empty();
            watch.See(line, whole, length, blank ? TLineOutcome::kNoText : TLineOutcome::kNoEquals, {}, {});
        }
        return;
    }
    std::string_view key = Trimmed(line, equals);
    std::string_view value = Trimmed(equals + 1, line + length);
    if (key.empty() || value.empty()) {
        if constexpr (Watch::kWatching) {
            watch.See(line, whole, length, key.empty() ? TLineOutcome::kEmptyKey : TLineOutcome::kEmptyValue, key,
                      value);
        }
        return;
    }
    properties.Set(key, value);
    if constexpr (Watch::kWatching) {
        watch.See(line, whole, length, TLineOutcome::kStored, key, value);
    }
}

// Reads the text that reader gives (the whole of a source, or a part of one that
// begins at a line's start: atStart tells whether it begins the source).
template <typename Watch, typename Reader>
void ReadFrom(Reader& reader, bool atStart, PropertyMap& properties, Watch& watch) {
    // Input lines are cut out of large blocks of text; the block keeps at least one
    // whole input line ahead, or what is left at the end of the text.
    constexpr std::size_t kInputLine = kPropertyLineBufferSize - 1;
    constexpr std::size_t kBlockSize = 1 << 16;
    // On the stack: a short source then costs no heap growth, which a small run
    // would pay for in system calls when the heap grows and shrinks again.
    std::array<char, kBlockSize> block;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool ended = false;
    bool first = atStart;
    while (true) {
        if (end - begin < kInputLine && !ended) {
            std::memmove(block.data(), block.data() + begin, end - begin);
            end -= begin;
            begin = 0;
            while (end - begin < kInputLine && !ended) {
                std::size_t got = reader.Read(block.data() + end, kBlockSize - end);
                ended = got == 0;
                end += got;
            }
        }
        if (first) {
            first = false;
            if (!watch.Begin(std::string_view(block.data() + begin, end - begin))) {
                return;
            }
            // The mark is skipped before the first line is cut, so that it takes no
            // room from that line's 1023 bytes.
            if (end - begin >= kMarkSize && std::memcmp(block.data() + begin, kByteOrderMark, kMarkSize) == 0) {
                begin += kMarkSize;
                watch.SkipMark();
                continue;
            }
        }
        if (begin == end) {
            watch.End(reader);
            return;
        }
        // An input line: up to and including the next LF, at most 1023 bytes.
        char* line = block.data() + begin;
        std::size_t length = std::min(end - begin, kInputLine);
        if (auto* lineFeed = static_cast<char*>(std::memchr(line, '\n', length))) {
            length = static_cast<std::size_t>(lineFeed - line) + 1;
        }
        begin += length;
        ApplyLine(line, length, properties, watch);
    }
}

template <typename Watch>
void ReadWith(std::FILE* stream, PropertyMap& properties, Watch& watch) {
    TNux::TTextBlockReader reader(stream);
    ReadFrom(reader, true, properties, watch);
}

}  // namespace PropertyReading
