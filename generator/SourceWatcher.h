// What the reading of a property source tells a watcher, line by line. Below both
// readings (PropertySource.cpp, PropertyWatch.cpp) and the loop they share.
#pragma once

#include <cstddef>
#include <string_view>

// Input lines are read in parts of at most 1023 bytes.
constexpr int kPropertyLineBufferSize = 1024;

// What the reading did with one input line.
enum class TLineOutcome {
    kNoText,      // nothing but blanks before any '#' or NUL
    kNoEquals,    // text without '=': ignored
    kEmptyKey,    // ignored
    kEmptyValue,  // ignored
    kStored,      // key and value set in the map
};

// One input line as the reading cut it, for a watcher. A source line longer than
// 1023 bytes arrives as several parts; lines and columns count the source's own
// bytes (CR LF is one line end, the skipped byte-order mark keeps its columns).
struct TInputLine {
    std::size_t lineNumber;  // 1-based, of the source line the part belongs to
    std::size_t column;      // 0-based byte column of the part's first byte
    std::string_view bytes;  // the part, with its line feed when it has one
    std::size_t textLength;  // bytes before the first '#' or NUL, line feed excluded
    TLineOutcome outcome;
    std::string_view key;    // trimmed, when an '=' was found
    std::string_view value;  // trimmed, when an '=' was found
};

// Sees the reading of one source as it goes; the reading without a watcher pays
// nothing for it.
class TSourceWatcher {
public:
    virtual ~TSourceWatcher() = default;
    // The first text read, before any line is taken (and before the mark is
    // skipped); false leaves the source unread.
    virtual bool Begin(std::string_view firstText) = 0;
    // Called for every input line after it was applied to the map.
    virtual void See(const TInputLine& line) = 0;
    // The end of the text; bytesFollowEnd when a 0x1A ended it early.
    virtual void End(bool bytesFollowEnd) = 0;
};
