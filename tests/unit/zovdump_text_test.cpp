// zovdump's text forms: JSON strings of arbitrary bytes, and source lines.
#include <gtest/gtest.h>

#include <string>

#include "zovdump/Json.h"
#include "zovdump/SourceLine.h"

namespace {

// Wraps AppendJsonString in a fresh string, so each case compares the whole output, quotes
// included.
std::string Json(const std::string& bytes) {
    std::string out;
    AppendJsonString(out, bytes);
    return out;
}

TEST(ZovdumpJson, EscapesWhatJsonRequiresAndEveryByteOutsideValidUtf8) {
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\r\t\x01\x7f", "\"\\n\\r\\t\\u0001\\u007f\""},
        {"\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80", "\"\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80\""},
        {"\x80", "\"\\udc80\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong
        {"\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""},             // overlong
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
        {"\xe3\x81", "\"\\udce3\\udc81\""},                        // cut short
        {"\x83\x5c", "\"\\udc83\\\\\""},                           // Shift_JIS
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const auto& c : cases) {
        // Streaming the raw input names the failing case.
        EXPECT_EQ(Json(c.bytes), c.json) << c.bytes;
    }
}

// The separator is " = " until the line would pass 1023 bytes before its newline: "key = " with
// 1017 bytes fills 1023, so 1019 bytes fall back to "key=", and a 1020th byte is refused as
// kTooLong.
TEST(ZovdumpSourceLine, WritesWhatGenzovReadsBackAndRefusesTheRest) {
    const std::string longest(1019, 'v');  // "key=" and this fill 1023 bytes
    const struct {
        std::string key;
        std::string value;
        TLineProblem problem;
        std::string line;
    } cases[] = {
        {"k", "v", TLineProblem::kNone, "k = v\n"},
        {"k", "a = b", TLineProblem::kNone, "k = a = b\n"},
        {"k", "v\r", TLineProblem::kNone, "k = v\r\r\n"},
        {"k\r", "in\rside", TLineProblem::kNone, "k\r = in\rside\n"},
        {"key", std::string(1017, 'v'), TLineProblem::kNone, "key = " + std::string(1017, 'v') + "\n"},
        {"key", longest, TLineProblem::kNone, "key=" + longest + "\n"},
        {"key", longest + "v", TLineProblem::kTooLong, ""},
        {"k", "", TLineProblem::kEmpty, ""},
        {"k", "a\nb", TLineProblem::kLineFeed, ""},
        {"k#", "v", TLineProblem::kCommentSign, ""},
        {"k", "v\x1a", TLineProblem::kEndOfText, ""},
        {"k", std::string("v\0w", 3), TLineProblem::kZeroByte, ""},
        {"k=", "v", TLineProblem::kEqualsInKey, ""},
        {"k", " v", TLineProblem::kBlankAtEdge, ""},
        {"k\t", "v", TLineProblem::kBlankAtEdge, ""},
    };
    for (const auto& c : cases) {
        // The prefix shows that AppendSourceLine appends, and that a refused pair leaves the
        // string as it was.
        std::string out = "before\n";
        EXPECT_EQ(AppendSourceLine(out, c.key, c.value), c.problem) << c.key << c.value;
        EXPECT_EQ(out, "before\n" + c.line);
        // Every refusal has to carry some text to report.
        if (c.problem != TLineProblem::kNone) {
            EXPECT_STRNE(DescribeLineProblem(c.problem), "");
        }
    }
    // Only the full three-byte sequence at the start of a key asks for the empty line; its first
    // two bytes alone do not.
    EXPECT_TRUE(NeedsLeadingEmptyLine("\xef\xbb\xbfkey"));
    EXPECT_FALSE(NeedsLeadingEmptyLine("\xef\xbbkey"));
}

}  // namespace
