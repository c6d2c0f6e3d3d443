/*
 * Tests the TNux catalog line helpers on fixed tables. SplitCatalogLine must read three tab-ended
 * numbers and a text, and IsStringTableLine must pick lines. CutAtNewline must cut a line, and
 * DecodeNewlines and EncodeNewlines must escape newlines and round-trip. Each case runs under
 * SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/CatalogLine.h"

namespace {

TEST(SplitCatalogLine, TakesTheThreeNumbersAndTheRestAsText) {
    // The language field reads as hexadecimal, with or without 0x, so "17" gives 0x17. The other
    // two fields read as signed decimal after optional leading space. The text is everything after
    // the third tab, tabs included, and may be empty.
    const struct {
        const char* line;
        long language;
        long resourceType;
        long id;
        const char* text;
    } cases[] = {
        {"0011\t6\t201\tZov text\\n", 0x11, 6, 201, "Zov text\\n"},
        {"0011\t6\t703\ta\tb", 0x11, 6, 703, "a\tb"},
        {"0011\t6\t702\t", 0x11, 6, 702, ""},
        {"17\t6\t1\tx", 0x17, 6, 1, "x"},
        {"0x11\t6\t1\tx", 0x11, 6, 1, "x"},
        {" 0011\t7\t-5\tx", 0x11, 7, -5, "x"},
        // Numbers out of a 32-bit long's range saturate, whatever the width of long.
        {"0011\t4294967302\t1\tx", 0x11, 2147483647, 1, "x"},
        {"0011\t6\t4294967297\tx", 0x11, 6, 2147483647, "x"},
        {"0011\t6\t-4294967297\tx", 0x11, 6, -2147483647 - 1, "x"},
        {"100000011\t6\t1\tx", 2147483647, 6, 1, "x"},
        {"0011\t6\t99999999999999999999999\tx", 0x11, 6, 2147483647, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        TNux::TCatalogFields fields{};
        ASSERT_TRUE(TNux::SplitCatalogLine(line.data(), fields));
        EXPECT_EQ(fields.language, c.language);
        EXPECT_EQ(fields.resourceType, c.resourceType);
        EXPECT_EQ(fields.id, c.id);
        EXPECT_STREQ(fields.text, c.text);
        // The text is a pointer into the line buffer itself, so it must lie within the line.
        EXPECT_GE(fields.text, line.data());
        EXPECT_LE(fields.text, line.data() + line.size());
    }
}

// A number followed by a space, a missing tab, a non-numeric field and another separator each make
// the split fail.
TEST(SplitCatalogLine, RejectsANumberNotDirectlyFollowedByATab) {
    for (const char* text : {"", "0011", "0011\t6\t201", "0011 \t6\t201\tx", "0011\t6 \t201\tx", "0011\t6\t201 \tx",
                             "0011\t6\tx\ty", "zz\t6\t1\tx", "0011,6,201,x"}) {
        SCOPED_TRACE(text);
        std::string line = text;
        TNux::TCatalogFields fields{};
        EXPECT_FALSE(TNux::SplitCatalogLine(line.data(), fields));
    }
}

// Only language 0x11 with resource type 6 is taken; the same type in another language, or another
// type in that language, is not.
TEST(IsStringTableLine, WantsTheCatalogLanguageAndTheStringTableType) {
    const struct {
        long language;
        long resourceType;
        bool expected;
    } cases[] = {
        {0x11, 6, true}, {0x12, 6, false}, {0x17, 6, false}, {0x11, 7, false}, {0x11, 16, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << "/" << c.resourceType);
        TNux::TCatalogFields fields{c.language, c.resourceType, 1, nullptr};
        EXPECT_EQ(TNux::IsStringTableLine(fields), c.expected);
    }
}

// Only '\n' cuts, so a '\r' before it stays in the text.
TEST(CutAtNewline, CutsAtTheFirstNewlineOnly) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {{"abc\ndef\n", "abc"}, {"abc", "abc"}, {"\n", ""}, {"", ""}, {"a\rb\n", "a\rb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string line = c.input;
        TNux::CutAtNewline(line.data());
        EXPECT_STREQ(line.c_str(), c.expected);
    }
}

// Only a backslash directly before a lowercase n changes. A backslash has no escape of its own, so
// in "\\\\n" the first backslash stays and the second, with the n, becomes a newline.
TEST(DecodeNewlines, TurnsEachBackslashNIntoANewline) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a\\nb", "a\nb"},  {"\\n\\n", "\n\n"}, {"end\\n", "end\n"},
        {"a\\tb", "a\\tb"}, {"\\\\n", "\\\n"},  {"trailing\\", "trailing\\"},
        {"a\tb", "a\tb"},   {"", ""},           {"\\N", "\\N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string text = c.input;
        TNux::DecodeNewlines(text.data());
        EXPECT_STREQ(text.c_str(), c.expected);
    }
}

// Backslashes, tabs and multi-byte UTF-8 pass through untouched; only newlines change.
TEST(EncodeNewlines, WritesEachNewlineAsBackslashN) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a\nb", "a\\nb"}, {"\n\n", "\\n\\n"}, {"", ""}, {"a\tb\\c", "a\tb\\c"}, {"\xE3\x81\x82\n", "\xE3\x81\x82\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(TNux::EncodeNewlines(c.input), c.expected);
    }
}

// The round trip holds for these texts because none has a backslash before an n, which the decoder
// would turn into a newline.
TEST(CatalogText, EncodedTextDecodesToTheOriginal) {
    for (const char* original : {"Zov %s\n", "\n\nx\n", "tab\there", "no newline"}) {
        SCOPED_TRACE(original);
        std::string encoded = TNux::EncodeNewlines(original);
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
        TNux::DecodeNewlines(encoded.data());
        EXPECT_STREQ(encoded.c_str(), original);
    }
}

}  // namespace
