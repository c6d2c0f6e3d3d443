// Properties written back as the source lines that genzov reads them from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Why a property cannot be carried by a source line.
enum class TLineProblem {
    kNone,
    kEmpty,        // an empty key or value is never read
    kLineFeed,     // would end the line
    kCommentSign,  // '#' would start a comment
    kEndOfText,    // 0x1A ends the input in text mode
    kZeroByte,     // would end the line's text
    kEqualsInKey,  // the first '=' splits key and value
    kBlankAtEdge,  // blanks around key and value are trimmed
    kTooLong,      // more than one input line of 1023 bytes
};

// The longest line genzov takes in one read, without its line feed.
constexpr std::size_t kSourceLineLimit = 1023;

// What a source line needs to know of a key or value, gathered piece by piece, so
// that one too long to hold can still be judged.
struct TTextSummary {
    std::uint64_t length = 0;
    bool lineFeed = false;
    bool commentSign = false;
    bool endOfText = false;
    bool zeroByte = false;
    bool equals = false;
    char first = 0;
    char last = 0;

    void Add(std::string_view piece);
};

// Why no source line carries the property of that key and value, or kNone.
TLineProblem PropertyLineProblem(const TTextSummary& key, const TTextSummary& value);

// Appends the line for the property to out: "key = value", or "key=value" when
// the blanks would take it past the limit; a value that ends in a carriage return
// gets a second one, which text-mode reading takes together with the line feed.
// Returns kNone, or the problem with nothing appended.
TLineProblem AppendSourceLine(std::string& out, std::string_view key, std::string_view value);

// True when the key, as the first of a source, would lose its leading UTF-8
// byte-order mark: such a source begins with an empty line.
bool NeedsLeadingEmptyLine(std::string_view firstKey);

// The problem in words, for "property KEY: ..." messages.
const char* DescribeLineProblem(TLineProblem problem);
