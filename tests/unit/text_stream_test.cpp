/*
 * Tests the text-mode reading used for source files: ReadTextLine, a line reader in the manner of
 * fgets, and TTextBlockReader, which yields blocks of any size. Both turn CR LF into LF, keep a
 * lone CR and treat 0x1A as the end of the text. A randomized test checks that the block reader
 * gives the same bytes as joined line reads for many block sizes, from memory streams and from
 * files opened with OpenTextFile. The last tests cover the openers: OpenTextFile takes either path
 * separator, and OpenRegularTextFile refuses anything but a regular file, with the error it sets
 * checked on each platform.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "toolkit/platform/TextBlockReader.h"
#include "toolkit/platform/TextStream.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/PlatformSupport.h"
#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::StreamOf;

// Every line ReadTextLine delivers with buffers of the size, until it gives null.
std::vector<std::string> Lines(const std::string& bytes, int size = 1024) {
    // Reads until null, which marks end of text, a read error or no room. The stream must show no
    // error afterwards, so end of text is the only expected stop. Each line is copied only up to
    // its first NUL.
    std::vector<std::string> lines;
    std::FILE* stream = StreamOf(bytes);
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) {
        return lines;
    }
    std::vector<char> buffer(static_cast<std::size_t>(size));
    while (TNux::ReadTextLine(buffer.data(), size, stream) != nullptr) {
        lines.emplace_back(buffer.data());
    }
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
    return lines;
}

using LineList = std::vector<std::string>;

TEST(ReadTextLine, TextModeLines) {
    // With a buffer of 3, at most two bytes fit, so "abcd\n" comes as "ab", "cd", "\n". In
    // "ab\r\ncd" the CR arrives when the buffer is full and joins the LF on the next call, giving
    // "\n" alone. In "a\r\nb" the CR LF fits once it shrinks to one LF. Of CR CR LF only the
    // second CR pairs with the LF. The 0x1A literals are split so that the next letter is not read
    // as a hex digit.
    const struct {
        const char* what;
        std::string input;
        int size;
        LineList expected;
    } cases[] = {
        {"LF lines", "a\nb\n", 1024, {"a\n", "b\n"}},
        {"CR LF becomes LF", "a\r\nb\r\n", 1024, {"a\n", "b\n"}},
        {"lone CR stays", "a\rb\n", 1024, {"a\rb\n"}},
        {"CR at the end of the stream stays", "a\r", 1024, {"a\r"}},
        {"CR CR LF keeps the first CR", "\r\r\n", 1024, {"\r\n"}},
        {"last line without LF", "a\nbc", 1024, {"a\n", "bc"}},
        {"empty stream", "", 1024, {}},
        {"0x1A ends the stream",
         "a\nb\x1A"
         "c\nd\n",
         1024,
         {"a\n", "b"}},
        {"0x1A at the very start",
         "\x1A"
         "abc\n",
         1024,
         {}},
        {"buffer full before the LF", "abcd\n", 3, {"ab", "cd", "\n"}},
        {"CR LF split by a full buffer", "ab\r\ncd", 3, {"ab", "\n", "cd"}},
        {"CR LF as the last two bytes that fit", "a\r\nb", 3, {"a\n", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.input, c.size), c.expected);
    }
}

TEST(ReadTextLine, LongLineIsTakenInPartsOfSizeLessOne) {
    LineList lines = Lines(std::string(2000, 'x') + "\n");
    ASSERT_EQ(lines.size(), 2u);
    // 1023 is the 1024-byte buffer less its NUL; the remaining 977 characters and the LF come on
    // the next call.
    EXPECT_EQ(lines[0], std::string(1023, 'x'));
    EXPECT_EQ(lines[1], std::string(977, 'x') + "\n");
}

TEST(ReadTextLine, EndOfTextKeepsEndingTheStream) {
    std::FILE* stream = StreamOf(
        "a\x1A"
        "b\n");
    ASSERT_NE(stream, nullptr);
    char buffer[16];
    ASSERT_NE(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
    // The line ends at 0x1A, so "a" comes without an LF.
    EXPECT_STREQ(buffer, "a");
    // Every later call still gives null without reading past the 0x1A, and no error is flagged.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
    }
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
}

TEST(ReadTextLine, NulBytesAreDeliveredInTheLine) {
    std::FILE* stream = StreamOf(std::string("a\0b\n", 4));
    ASSERT_NE(stream, nullptr);
    char buffer[16];
    ASSERT_EQ(TNux::ReadTextLine(buffer, sizeof buffer, stream), buffer);
    // Five bytes are compared so the terminating NUL after the LF is checked too, and the call
    // returns the buffer itself.
    EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\n\0", 5));
    std::fclose(stream);
}

TEST(ReadTextLine, NoRoomReadsNothing) {
    std::FILE* stream = StreamOf("abc\n");
    ASSERT_NE(stream, nullptr);
    char buffer[4];
    // Sizes 0 and -1 give null and take nothing, since the next call still gets the line from its
    // start. A buffer of four holds "abc" and its NUL, and the LF stays for a later call.
    EXPECT_EQ(TNux::ReadTextLine(buffer, 0, stream), nullptr);
    EXPECT_EQ(TNux::ReadTextLine(buffer, -1, stream), nullptr);
    ASSERT_NE(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(stream);
}

TEST(ReadTextLine, ReadErrorGivesNullAndFerror) {
    // Where the system lets a directory be opened as a stream, reading it fails, and the reader
    // must give null with the error flag set rather than a plain end.
    std::FILE* stream = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "r");
    if (stream == nullptr) {
        GTEST_SKIP() << "this system does not open a directory as a stream";
    }
    char buffer[16];
    EXPECT_EQ(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
}

// A file of the bytes in a scratch folder of its own, removed with the object.
struct TNamedFile {
    // Each object gets its own scratch directory, so two such files never share one. The
    // destructor removes it with the error_code overload, which does not throw.
    explicit TNamedFile(const std::string& bytes) : dir(TestSupport::MakeScratchDirectory()), path(dir + "/in.txt") {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TNamedFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    std::string path;
};

// All the text a block reader gives, read in blocks of the size from a stream of
// the bytes, or from the bytes in a file opened as a source is.
std::string BlockText(const std::string& bytes, std::size_t size, bool named = false) {
    std::unique_ptr<TNamedFile> file(named ? new TNamedFile(bytes) : nullptr);
    // named reads through the opener used for sources; otherwise a memory stream of the bytes is
    // read.
    std::FILE* stream = named ? TNux::OpenTextFile(file->path.c_str()) : StreamOf(bytes);
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) {
        return std::string();
    }
    TNux::TTextBlockReader reader(stream);
    std::string text;
    std::vector<char> buffer(size);
    // A return of 0 ends the reading. A block may come back shorter than asked, but never longer.
    while (std::size_t got = reader.Read(buffer.data(), size)) {
        EXPECT_LE(got, size);
        text.append(buffer.data(), got);
    }
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
    return text;
}

TEST(TextBlockReader, GivesTheTextModeBytesWhateverTheBlockSize) {
    // A CR just before 0x1A or at the very end has no LF to join and is kept. "\r\r\n\r\r" keeps
    // the first CR, turns the next CR LF into one LF and keeps the last two CRs. NUL bytes pass
    // through as data.
    const struct {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF keeps the first CR", "\r\r\n\r\r", "\r\n\r\r"},
        {"CR before 0x1A stays", "a\r\x1A\n", "a\r"},
        {"0x1A ends the text",
         "a\nb\x1A"
         "c\r\nd\n",
         "a\nb"},
        {"0x1A at the very start",
         "\x1A"
         "abc\n",
         ""},
        {"NUL bytes pass", std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
        {"empty stream", "", ""},
    };
    for (const auto& c : cases) {
        // Sizes 1 to 5 put CRs on both sides of a block boundary, where a CR LF pair must still be
        // joined, and 4096 takes each text in one call.
        for (std::size_t size : {1, 2, 3, 5, 4096}) {
            for (bool named : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(size) +
                             (named ? ", named file" : ""));
                EXPECT_EQ(BlockText(c.input, size, named), c.expected);
            }
        }
    }
}

TEST(TextBlockReader, AgreesWithLineReadsOnRandomText) {
    // Bytes where the conversions happen, so that CRs, LFs and 0x1A fall on every
    // position of a block.
    const char alphabet[] = {'a', '\r', '\n', '\r', 'b', '\x1A'};
    // A fixed seed makes every run generate the same 300 inputs.
    std::uint32_t state = 7;
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // Lengths cycle from 40 to 109 over the rounds.
        for (int length = 40 + round % 70; length > 0; --length) {
            // A linear congruential step. Picks use the upper bits, because the low bits of such a
            // generator repeat with short periods.
            state = state * 1103515245u + 12345u;
            // 0x1A rarely, so that most texts go on for a while.
            std::size_t pick = (state >> 16) % (sizeof alphabet - ((state >> 8) % 8 == 0 ? 0 : 1));
            input.push_back(alphabet[pick]);
        }
        std::string lines;
        // A 4096-byte buffer holds any line of these short texts whole, so the joined lines serve
        // as the expected output.
        for (const std::string& line : Lines(input, 4096)) {
            lines += line;
        }
        for (std::size_t size : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(::testing::PrintToString(input) + ", blocks of " + std::to_string(size));
            ASSERT_EQ(BlockText(input, size), lines);
            ASSERT_EQ(BlockText(input, size, true), lines);
        }
    }
}

TEST(TextBlockReader, EndOfTextEndsItForGood) {
    std::FILE* stream = StreamOf(
        "ab\x1A"
        "cd\n");
    ASSERT_NE(stream, nullptr);
    TNux::TTextBlockReader reader(stream);
    char buffer[16];
    // Two bytes come before the 0x1A, then 0 on every later call.
    ASSERT_EQ(reader.Read(buffer, sizeof buffer), 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    }
    std::fclose(stream);
}

#ifndef _WIN32
TEST(TextBlockReader, EndOfTheStreamIsTheEndOfTheText) {
    // What is added to the file after the reader met its end is not read: the end
    // once met is not asked for again.
    TNamedFile file("ab");
    std::FILE* stream = TNux::OpenTextFile(file.path.c_str());
    ASSERT_NE(stream, nullptr);
    TNux::TTextBlockReader reader(stream);
    char buffer[16];
    ASSERT_EQ(reader.Read(buffer, sizeof buffer), 2u);
    std::ofstream(file.path, std::ios::binary | std::ios::app) << "cd";
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(std::ferror(stream));
    std::fclose(stream);
}
#endif

TEST(TextBlockReader, ReadErrorGivesNothingAndFerror) {
    std::FILE* stream = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "r");
    if (stream == nullptr) {
        GTEST_SKIP() << "this system does not open a directory as a stream";
    }
    TNux::TTextBlockReader reader(stream);
    char buffer[16];
    // On a read error the reader gives 0 just as at the end, so a caller has to check ferror to
    // tell the two apart.
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
}

using OpenTextFileTest = TestSupport::ScratchDirTest;

TEST_F(OpenTextFileTest, OpensAFileNamedWithEitherSeparator) {
    std::filesystem::create_directory(dir + "/sub");
    std::ofstream(dir + "/sub/in.txt", std::ios::binary) << "k = v\r\n";
    // The backslash form names the same file, so on POSIX the opener must take '\' as a separator
    // too. The CR LF is read as LF.
    for (const std::string& name : {dir + "/sub/in.txt", dir + "\\sub\\in.txt"}) {
        SCOPED_TRACE(name);
        std::FILE* stream = TNux::OpenTextFile(name.c_str());
        ASSERT_NE(stream, nullptr);
        char buffer[32];
        ASSERT_NE(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
        EXPECT_STREQ(buffer, "k = v\n");
        std::fclose(stream);
    }
}

TEST_F(OpenTextFileTest, MissingFileIsRefused) {
    // errno is cleared first, so the check shows that the opener itself set ENOENT.
    errno = 0;
    EXPECT_EQ(TNux::OpenTextFile((dir + "/missing.txt").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(OpenTextFileTest, DirectoryIsRefused) {
    errno = 0;
    // A directory is refused at open, not opened as a stream whose reads fail.
    EXPECT_EQ(TNux::OpenTextFile(dir.c_str()), nullptr);
#ifdef _WIN32
    EXPECT_EQ(errno, EACCES);  // the C runtime's code for a directory
#else
    EXPECT_EQ(errno, EISDIR);
#endif
}

TEST_F(OpenTextFileTest, OnlyARegularFileIsOpenedAsRegular) {
    std::ofstream(dir + "/in.txt", std::ios::binary) << "line\r\n";
    std::vector<std::string> names = {dir + "/in.txt", dir + "\\in.txt"};
#ifndef _WIN32
    // A symbolic link to a regular file is accepted, because it is the target that is judged.
    std::filesystem::create_symlink(dir + "/in.txt", dir + "/link.txt");
    names.push_back(dir + "/link.txt");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::FILE* stream = TNux::OpenRegularTextFile(name.c_str());
        ASSERT_NE(stream, nullptr);
        char buffer[32];
        ASSERT_NE(TNux::ReadTextLine(buffer, sizeof buffer, stream), nullptr);
        EXPECT_STREQ(buffer, "line\n");
        std::fclose(stream);
    }

    // None of these may hold up the caller: a pipe without a writer, an endless device.
#ifdef _WIN32
    const struct {
        std::string name;
        DWORD error;
    } refused[] = {
        {"NUL", ERROR_INVALID_PARAMETER},
        {dir, ERROR_ACCESS_DENIED},
        {dir + "/missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Cleared first, so the code checked is the one the opener set. The NUL device is refused
        // with ERROR_INVALID_PARAMETER and a directory with ERROR_ACCESS_DENIED.
        SetLastError(0);
        EXPECT_EQ(TNux::OpenRegularTextFile(c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
#else
    // A FIFO with no writer and a link to /dev/zero are both refused with EINVAL, a directory
    // gives EISDIR and an absent path ENOENT.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "/zero");
    const struct {
        std::string name;
        int error;
    } refused[] = {
        {dir + "/pipe", EINVAL},
        {dir + "/zero", EINVAL},
        {dir, EISDIR},
        {dir + "/missing", ENOENT},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(TNux::OpenRegularTextFile(c.name.c_str()), nullptr);
        EXPECT_EQ(errno, c.error);
    }
#endif
}

}  // namespace
