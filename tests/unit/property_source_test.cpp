/*
 * Checks how property sources become PropertyMap contents: lines cut at LF, '#' and NUL, split at
 * the first '=', trimmed of spaces and tabs, and kept only with a non-empty key and value, the
 * latest value winning. Read is the reference path. ReadLineByLine rebuilds the same rules from
 * the line reader and the trim helpers so large random sources can be checked against Read, and
 * ReadInParts checks that reading a named source in two parts gives the same map. TRecorder, a
 * TSourceWatcher, captures each line's place, cut text and outcome, and whether a source is
 * refused or goes on past its 0x1A.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "generator/PropertyMap.h"
#include "generator/PropertySource.h"
#include "toolkit/platform/TextStream.h"

#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::Contents;
using TestSupport::Pairs;
using TestSupport::StreamOf;

// Reads bytes through ReadProperties into a fresh map and returns its pairs in key order; if no
// stream can be made it records a failure and yields no pairs, and an error left on the stream
// fails the test.
Pairs Read(const std::string& bytes) {
    std::FILE* stream = StreamOf(bytes);
    EXPECT_NE(stream, nullptr);
    PropertyMap map;
    if (stream != nullptr) {
        ReadProperties(stream, map);
        EXPECT_FALSE(std::ferror(stream));
        std::fclose(stream);
    }
    return Contents(map);
}

// One table row: a label for the trace, the source bytes, and the pairs the map must hold
// afterwards in key order.
struct LineCase {
    const char* what;
    std::string input;
    Pairs expected;
};

TEST(ReadProperties, LineFormat) {
    // "k=" plus 1021 bytes is 1023, the most one part holds; 500 more v's then come back as a part
    // with no '=' and are skipped, so k keeps exactly v1021.
    const std::string v1021(1021, 'v');
    const LineCase cases[] = {
        {"plain", "name=abc\n", {{"name", "abc"}}},
        {"spaces around equals", "name = abc\n", {{"name", "abc"}}},
        {"blanks around key and value", " \t name \t= \t abc \t \n", {{"name", "abc"}}},
        {"inner blanks stay", "v = a  b\n", {{"v", "a  b"}}},
        {"value keeps further equals", "p = q = r\n", {{"p", "q = r"}}},
        {"comment leaves empty value", "color = #ff0000\n", {}},
        {"comment line and trailing comment", "# c\nname = x # note\n", {{"name", "x"}}},
        {"skipped lines", "=x\nx=\nx = \t \nx\n\n", {}},
        {"later value wins", "name = one\nname = two\n", {{"name", "two"}}},
        {"empty value never clears", "name = one\nname =\n", {{"name", "one"}}},
        {"case matters", "name = y\nName = x\n", {{"Name", "x"}, {"name", "y"}}},
        {"form feed is not a blank", "v = a\f\n", {{"v", "a\f"}}},
        {"vertical tab is not a blank", "\vk = v\n", {{"\vk", "v"}}},
        {"lone CR is kept", "v = a\rw = b\n", {{"v", "a\rw = b"}}},
        {"CR at the end of the stream is kept", "v = a\r", {{"v", "a\r"}}},
        {"CR LF line ends", "name = x\r\nb = y\r\n", {{"b", "y"}, {"name", "x"}}},
        {"no final line feed", "a = 1", {{"a", "1"}}},
        {"0x1A ends the source", "a = 1\nb = 2\x1A\nc = 3\n", {{"a", "1"}, {"b", "2"}}},
        {"NUL ends the line text", std::string("a = 1\0b = 2\nc = 3\n", 18), {{"a", "1"}, {"c", "3"}}},
        {"byte-order mark at the start", "\xEF\xBB\xBFname = x\n", {{"name", "x"}}},
        {"byte-order mark later is part of the key",
         "a = 1\n\xEF\xBB\xBF"
         "b = 2\n",
         {{"a", "1"},
          {"\xEF\xBB\xBF"
           "b",
           "2"}}},
        {"high bytes pass and sort last", "\x82\xA0 = \x82\xA2\nz = 1\n", {{"z", "1"}, {"\x82\xA0", "\x82\xA2"}}},
        {"empty source", "", {}},
        {"comments only", "# one\n   # two\n\n", {}},
        {"long line keeps its first 1021 value bytes", "k=" + v1021 + std::string(500, 'v') + "\n", {{"k", v1021}}},
        {"a later part of a long line is a line of its own", "k=" + v1021 + "x=y\n", {{"k", v1021}, {"x", "y"}}},
        {"a comment cuts only its own part", "k=#" + std::string(1020, 'v') + "x=y # z\n", {{"x", "y"}}},
        {"line of exactly 1023 bytes", "k=" + v1021 + "\nz = 1\n", {{"k", v1021}, {"z", "1"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.input), c.expected);
    }
}

// What reading line by line gives: a leading byte-order mark skipped, then each
// input line of at most 1023 bytes from ReadTextLine, cut at NUL, LF and '#',
// split at the first '=' and trimmed.
Pairs ReadLineByLine(const std::string& bytes) {
    // Only a mark at the very start is dropped, before the stream exists; one later in the bytes
    // stays part of its line, as the LineFormat table expects.
    const std::string mark = "\xEF\xBB\xBF";
    std::FILE* stream = StreamOf(bytes.compare(0, mark.size(), mark) == 0 ? bytes.substr(mark.size()) : bytes);
    EXPECT_NE(stream, nullptr);
    PropertyMap map;
    if (stream == nullptr) {
        return Pairs();
    }
    // Same buffer size as the reader under test, so a long line splits into the same parts of at
    // most 1023 bytes, each handled as a line of its own.
    char line[kPropertyLineBufferSize];
    while (TNux::ReadTextLine(line, sizeof line, stream) != nullptr) {
        char* text = line;
        // strcspn stops at the first LF or '#', and at a NUL because the buffer is a C string, so
        // one write ends the text at whichever comes first; "u = a#b\n" leaves "u = a".
        text[std::strcspn(text, "\n#")] = '\0';
        char* equals = std::strchr(text, '=');
        if (equals == nullptr) {
            continue;
        }
        *equals = '\0';
        // With the first '=' overwritten, key is the text before it and value starts just after,
        // keeping any later '='; each is trimmed on the right, then its leading spaces and tabs
        // are skipped.
        char* key = SkipBlanks(TrimRight(text));
        char* value = SkipBlanks(TrimRight(equals + 1));
        // A line with an empty key or empty value is dropped rather than stored, so "name =" never
        // clears an earlier value.
        if (*key != '\0' && *value != '\0') {
            map.Set(key, value);
        }
    }
    std::fclose(stream);
    return Contents(map);
}

TEST(ReadProperties, AgreesWithLineByLineReadingOnLargeRandomSources) {
    // Sources of a few hundred KiB, read in blocks of 64 KiB: lines of every length
    // up to several times 1023 bytes, so that lines, their parts, CR LF pairs and
    // a leading byte-order mark fall across block ends.
    const char alphabet[] = {'k', 'v', ' ', '\t', '=', '=', '#', '\r', '\0', '\xEF'};
    TestSupport::TRandom next(99);
    for (int round = 0; round < 12; ++round) {
        // Rounds 0, 3, 6 and 9 begin with a byte-order mark.
        std::string input = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        while (input.size() < 300000) {
            // One line in four is long, up to 3499 bytes, so it spans several 1023-byte parts; the
            // rest stay under 60 bytes.
            std::size_t length = next() % 4 == 0 ? next() % 3500 : next() % 60;
            for (std::size_t i = 0; i < length; ++i) {
                // A third of the bytes come from the alphabet of blanks, '=', '#', CR, NUL and
                // 0xEF; the rest are a to c, so keys repeat often and later values must replace
                // earlier ones.
                input.push_back(next() % 3 == 0 ? alphabet[next() % sizeof alphabet]
                                                : static_cast<char>('a' + next() % 3));
            }
            input += next() % 4 == 0 ? "\r\n" : "\n";
        }
        // Rounds 1, 5 and 9 get a 0x1A about 100000 bytes before the end, so both readers must
        // ignore everything after it.
        if (round % 4 == 1) {
            input.insert(input.size() - 100000, "\x1A");
        }
        SCOPED_TRACE(round);
        Pairs expected = ReadLineByLine(input);
        // Requiring over 100 pairs keeps the comparison from passing on two empty results.
        EXPECT_GT(expected.size(), 100u);
        EXPECT_EQ(Read(input), expected);
    }
}

// Reads bytes as a named source in two parts wherever it can be split (none on
// platforms that read sources whole).
Pairs ReadInParts(const std::string& bytes) {
    std::FILE* stream = StreamOf(bytes);
    EXPECT_NE(stream, nullptr);
    PropertyMap map;
    if (stream != nullptr) {
        // The call must report success for every case, the empty source included.
        EXPECT_TRUE(ReadNamedSource(stream, map, 0));
        std::fclose(stream);
    }
    return Contents(map);
}

// Lines "prefix<i> = <i>" with the line end given, count of them.
std::string Lines(const char* prefix, int count, const char* end = "\n") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + " = " + std::to_string(i) + end;
    }
    return text;
}

TEST(ReadNamedSource, TwoPartsGiveWhatOneReadingGives) {
    // The parts meet just past the first line feed after the middle of the file:
    // each case puts something of the source's format there.
    const std::string half = Lines("a", 2000);
    // At 5007 bytes before its LF, this line is cut into five parts of at most 1023 bytes, and
    // those cuts fall around the meeting point.
    const std::string longLine = "long = " + std::string(5000, 'v') + "\n";
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"CR LF pairs on both sides", Lines("k", 4000, "\r\n")},
        {"a lone CR before the middle's line feed", half + "cr = x\r\r\n" + Lines("b", 2000)},
        {"0x1A in the first part ends the text", Lines("a", 100) + "\x1A" + half + Lines("b", 2000)},
        {"0x1A in the second part", half + Lines("b", 1000) + "\x1A" + Lines("c", 1000)},
        {"a byte-order mark begins only the file", "\xEF\xBB\xBFmark = 1\n" + half + "\xEF\xBB\xBFkey = v\n" + half},
        {"later values win across the parts", half + "a7 = later\na8 =\n" + Lines("b", 2000) + "a9 = last\n"},
        {"keys in order across the parts", Lines("k", 9000)},
        {"the second part's keys come first", Lines("z", 2000) + Lines("a", 2000)},
        {"lines cut at 1023 bytes around the middle", half + longLine + longLine + half},
        {"no line feed near the middle", "one = " + std::string(300000, 'x')},
        {"one line", "only = 1\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadInParts(c.input), Read(c.input));
    }
}

TEST(ReadNamedSource, TwoPartsAgreeOnLargeRandomSources) {
    const char alphabet[] = {'k', 'v', ' ', '\t', '=', '=', '#', '\r', '\0', '\x1A', '\n'};
    TestSupport::TRandom next(7);
    for (int round = 0; round < 8; ++round) {
        std::string input;
        while (input.size() < 200000) {
            std::size_t length = next() % 8 == 0 ? next() % 3000 : next() % 40;
            for (std::size_t i = 0; i < length; ++i) {
                // Only one byte in 200 comes from the alphabet, which here adds LF and 0x1A, so
                // most lines still parse while NUL, 0x1A and stray LFs turn up now and then.
                input.push_back(next() % 200 == 0 ? alphabet[next() % sizeof alphabet]
                                                  : static_cast<char>('a' + next() % 4));
            }
            input += next() % 3 == 0 ? "\r\n" : "\n";
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(ReadInParts(input), Read(input));
    }
}

TEST(ReadNamedSource, MapTakesMoreSetsAfterTheParts) {
    std::FILE* stream = StreamOf(Lines("k", 5000));
    ASSERT_NE(stream, nullptr);
    PropertyMap map;
    EXPECT_TRUE(ReadNamedSource(stream, map, 0));
    std::fclose(stream);
    // Replacing a key the source set and adding a new one must give what the same two lines would
    // give at the end of the source.
    map.Set("k4999", "again");
    map.Set("new", "1");
    Pairs expected = Read(Lines("k", 5000) + "k4999 = again\nnew = 1\n");
    EXPECT_EQ(Contents(map), expected);
}

TEST(ReadProperties, LaterStreamsReplaceEarlierValues) {
    PropertyMap map;
    // Both streams feed one map: vendor from the first survives while name takes the second
    // stream's value.
    for (const char* text : {"name = first\nvendor = v\n", "name = second\n"}) {
        std::FILE* stream = StreamOf(text);
        ASSERT_NE(stream, nullptr);
        ReadProperties(stream, map);
        std::fclose(stream);
    }
    EXPECT_EQ(Contents(map), (Pairs{{"name", "second"}, {"vendor", "v"}}));
}

TEST(ReadProperties, ReadErrorEndsTheStreamAndShowsInFerror) {
    // A directory opens as a stream on Linux, but every read of it fails.
    std::FILE* stream = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "r");
    if (stream == nullptr) {
        GTEST_SKIP() << "this system does not open a directory as a stream";
    }
    PropertyMap map;
    ReadProperties(stream, map);
    // The failed read must end the loop, store nothing and leave the error flag for the caller to
    // find.
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(map.Count(), 0u);
    std::fclose(stream);
}

// Writes down what the reading tells a watcher.
class TRecorder : public TSourceWatcher {
public:
    // One event in comparable form; all seven fields must match, so a wrong column or cut length
    // fails as surely as a wrong key.
    struct TSeen {
        std::size_t line;
        std::size_t column;
        std::string bytes;
        std::size_t textLength;
        TLineOutcome outcome;
        std::string key;
        std::string value;
        bool operator==(const TSeen& other) const {
            return line == other.line && column == other.column && bytes == other.bytes &&
                   textLength == other.textLength && outcome == other.outcome && key == other.key &&
                   value == other.value;
        }
    };
    // Keeps the first text for inspection and answers with go; false makes the reader refuse the
    // source, which the refusing case checks: no line events and no End.
    bool Begin(std::string_view firstText) override {
        first = std::string(firstText);
        return go;
    }
    // Copies every view into owned strings so the events can still be compared once reading has
    // finished.
    void See(const TInputLine& line) override {
        seen.push_back(TSeen{line.lineNumber, line.column, std::string(line.bytes), line.textLength, line.outcome,
                             std::string(line.key), std::string(line.value)});
    }
    void End(bool bytesFollowEnd) override {
        ended = true;
        followed = bytesFollowEnd;
    }
    bool go = true;
    std::string first;
    std::vector<TSeen> seen;
    bool ended = false;
    bool followed = false;
};

Pairs ReadWatched(const std::string& bytes, TRecorder& recorder) {
    std::FILE* stream = StreamOf(bytes);
    EXPECT_NE(stream, nullptr);
    PropertyMap map;
    if (stream != nullptr) {
        ReadProperties(stream, map, recorder);
        std::fclose(stream);
    }
    return Contents(map);
}

TEST(ReadProperties, WatcherSeesEachLineAsCutWithItsPlaceInTheSource) {
    using K = TLineOutcome;
    const std::string tail = "yyyyyyyz = zz";
    // "long = " and 1016 y's fill exactly 1023 bytes, so the cut falls just before tail; tail's
    // seven y's and a z then read as key "yyyyyyyz" on the same source line.
    const std::string longLine = "long = " + std::string(1016, 'y') + tail + "\n";
    const std::string source =
        "\xEF\xBB\xBF"
        "a = 1\r\n# c\n  text # x\n= v\nk =\r\nu = a#b\n" +
        longLine + "cr = 1\rq = 2\nnul = a" + std::string(1, '\0') + "b\n";
    TRecorder recorder;
    Pairs read = ReadWatched(source, recorder);
    EXPECT_EQ(read, Read(source));
    const std::string nulLine = "nul = a" + std::string(1, '\0') + "b\n";
    const std::vector<TRecorder::TSeen> expected = {
        {1, 3, "a = 1\n", 5, K::kStored, "a", "1"},
        {2, 0, "# c\n", 0, K::kNoText, "", ""},
        {3, 0, "  text # x\n", 7, K::kNoEquals, "", ""},
        {4, 0, "= v\n", 3, K::kEmptyKey, "", "v"},
        {5, 0, "k =\n", 3, K::kEmptyValue, "k", ""},
        {6, 0, "u = a#b\n", 5, K::kStored, "u", "a"},
        {7, 0, longLine.substr(0, 1023), 1023, K::kStored, "long", std::string(1016, 'y')},
        {7, 1023, tail + "\n", tail.size(), K::kStored, "yyyyyyyz", "zz"},
        {8, 0, "cr = 1\rq = 2\n", 12, K::kStored, "cr", "1\rq = 2"},
        {9, 0, nulLine, 7, K::kStored, "nul", "a"},
    };
    ASSERT_EQ(recorder.seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(recorder.seen[i] == expected[i]) << "line event " << i << ": " << recorder.seen[i].bytes;
    }
    // Begin receives text that still holds the mark, though the first line event starts after it.
    EXPECT_EQ(recorder.first.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(recorder.ended);
    EXPECT_FALSE(recorder.followed);
}

TEST(ReadProperties, WatcherLearnsOfBytesAfterEndOfTextAndCanRefuseASource) {
    struct Case {
        const char* what;
        std::string input;
        bool followed;
    };
    // A 0x1A as the very last byte leaves nothing after the end; only bytes past it set followed,
    // and the b = 2 there is never stored.
    const Case cases[] = {
        {"no 0x1A", "a = 1\n", false},
        {"a final 0x1A", "a = 1\n\x1A", false},
        {"bytes after 0x1A",
         "a = 1\n\x1A"
         "b = 2\n",
         true},
    };
    for (const Case& c : cases) {
        TRecorder recorder;
        EXPECT_EQ(ReadWatched(c.input, recorder), (Pairs{{"a", "1"}})) << c.what;
        EXPECT_TRUE(recorder.ended) << c.what;
#if !defined(_WIN32)
        // The Windows runtime ends the text at 0x1A itself and does not tell.
        EXPECT_EQ(recorder.followed, c.followed) << c.what;
#endif
    }
    // Refusing at Begin stores nothing and sends neither line events nor End.
    TRecorder refusing;
    refusing.go = false;
    EXPECT_EQ(ReadWatched("a = 1\n", refusing), Pairs{});
    EXPECT_TRUE(refusing.seen.empty());
    EXPECT_FALSE(refusing.ended);
}

TEST(PropertyText, IsBlankIsTrueForSpaceAndTabOnly) {
    // Covers all 256 char values, negative ones included, so no high byte may count as a blank.
    for (int c = -128; c < 128; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(IsBlank(static_cast<char>(c)), c == ' ' || c == '\t');
    }
}

TEST(PropertyText, TrimRight) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"abc \t ", "abc"}, {"   ", ""}, {"", ""}, {" a", " a"}, {"a\r ", "a\r"}, {"a b", "a b"}, {"a\f", "a\f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string buffer = c.input;
        char* text = buffer.data();
        // TrimRight cuts in place and returns the pointer it was given; only trailing spaces and
        // tabs go, so CR and form feed stay.
        EXPECT_EQ(TrimRight(text), text);
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(PropertyText, SkipBlanks) {
    const struct {
        const char* input;
        std::size_t skipped;
    } cases[] = {
        {" \t a b", 3}, {"   ", 3}, {"", 0}, {"a ", 0}, {"\ra", 0}, {"\t\t", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string buffer = c.input;
        char* text = buffer.data();
        // SkipBlanks only moves the pointer past leading spaces and tabs; the buffer check below
        // shows it writes nothing.
        EXPECT_EQ(SkipBlanks(text), text + c.skipped);
        EXPECT_EQ(buffer, c.input);
    }
}

}  // namespace
