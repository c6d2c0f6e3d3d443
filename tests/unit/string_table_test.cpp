/*
 * Tests dumping a program's string table as tab-separated catalog lines and loading such lines
 * back into a program file's appended resource image. The fixture writes a program of code bytes
 * followed by an image holding two old string bundles and a version resource. Loads run against
 * that file and are checked by reading texts back through LoadStringA on a TPosixModule and by
 * reopening the image. Dumps read the running test program, compared with its catalog source.
 * Standard output is captured for the messages, and the cases cover skipped lines, bad text, read
 * errors, targets that cannot be updated and a path that changes during a load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "toolkit/StringTable.h"
#include "toolkit/platform/StringBundle.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TNux::Posix::TResourceImage;

using TestSupport::CannotOpenMessage;
using TestSupport::ReadAll;
using TestSupport::SelfPath;
using TestSupport::StreamOf;
using TestSupport::WithAppendedImage;

// Rewinds first, because the dump leaves the position at the end of what it wrote, then reads
// 4096-byte blocks until fread gives none.
std::string StreamContents(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

// The string table and the version resource are compared as UTF-8, the codeset
// of the C and UTF-8 locales.
class StringTableTest : public TestSupport::Utf8ScratchDirTest {
protected:
    void SetUp() override {
        // Stops this SetUp if the base one failed, so no test runs without a scratch directory;
        // program names a path in it that exists only once a test writes it.
        ASSERT_NO_FATAL_FAILURE(Utf8ScratchDirTest::SetUp());
        program = dir + "/program";
    }

    // Dumps with standard output captured too.
    bool Dump(const std::string& path, int limit, std::string& dumped, std::string& printed) {
        // The dump goes to an anonymous temporary file so its bytes can be read back. If that file
        // cannot be made, the EXPECT records it and false is returned without dumping.
        std::FILE* out = std::tmpfile();
        EXPECT_NE(out, nullptr);
        if (out == nullptr) {
            return false;
        }
        testing::internal::CaptureStdout();
        bool result = TNux::DumpStringTable(path.c_str(), limit, out);
        printed = testing::internal::GetCapturedStdout();
        dumped = StreamContents(out);
        std::fclose(out);
        return result;
    }

    bool Load(std::FILE* in, std::string& printed) {
        testing::internal::CaptureStdout();
        // Always loads into the fixture's program path, so a test that changes program changes the
        // target.
        bool result = TNux::LoadStringTable(program.c_str(), in);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    bool Load(const std::string& input, std::string& printed) {
        std::FILE* in = StreamOf(input);
        EXPECT_NE(in, nullptr);
        // A stream that could not be made counts as a failed load, and only a stream that was made
        // is closed.
        bool result = in != nullptr && Load(in, printed);
        if (in != nullptr) {
            std::fclose(in);
        }
        return result;
    }

    // A program file of code bytes and an appended image with an old string table
    // (texts 100 and 201) and a version resource.
    void WriteProgram() {
        // 100 falls in bundle 7 at index 4, and 201 in bundle 13 at index 9.
        TNux::TStringBundle bundle7;
        bundle7[TNux::StringIndexOf(100)] = u"old 100";
        TNux::TStringBundle bundle13;
        bundle13[TNux::StringIndexOf(201)] = u"old 201";
        TResourceImage image;
        // Type 6 entries hold the string bundles and type 16 id 1 the version bytes, all under
        // language 0x0411.
        image.Set(6, 7, 0x0411, TNux::EncodeStringBundle(bundle7));
        image.Set(6, 13, 0x0411, TNux::EncodeStringBundle(bundle13));
        image.Set(16, 1, 0x0411, "version bytes");
        std::ofstream(program, std::ios::binary) << WithAppendedImage(kCode, image.Serialize());
    }

    // The texts the program file's string table holds, by id.
    std::map<int, std::string> TextsOfProgram() {
        std::map<int, std::string> texts;
        TPosixModule module(program);
        // Ids 1 to 2999 are probed. An id counts only when LoadStringA copies at least one
        // character, so an empty text looks the same as an absent one, and texts over 1023 bytes
        // would be cut.
        for (int id = 1; id < 3000; ++id) {
            char buffer[1024];
            if (LoadStringA(&module, static_cast<UINT>(id), buffer, sizeof buffer) > 0) {
                texts[id] = buffer;
            }
        }
        return texts;
    }

    // Split so that 'E' is not read as another hex digit of the \x7F escape.
    static constexpr const char* kCode =
        "\x7F"
        "ELF program code";
    std::string program;
};

TEST_F(StringTableTest, DumpPrintsTheProgramsTableAsCatalogLines) {
    std::string source = TestSupport::CatalogSourcePath();
    std::string expected = ReadAll(source);
    // The catalog must be found and non-empty, or the comparison below proves little.
    ASSERT_FALSE(expected.empty()) << source;
    std::string dumped;
    std::string printed;
    EXPECT_TRUE(Dump(SelfPath(), 3000, dumped, printed));
    EXPECT_EQ(dumped, expected);
    EXPECT_EQ(printed, "");
}

TEST_F(StringTableTest, DumpLimitCountsIdsBelowIt) {
    const struct {
        int limit;
        std::size_t lines;
    } cases[] = {{-1, 0}, {0, 0}, {1, 0}, {100, 0}, {101, 1}, {201, 4}, {202, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string dumped;
        std::string printed;
        EXPECT_TRUE(Dump(SelfPath(), c.limit, dumped, printed));
        EXPECT_EQ(static_cast<std::size_t>(std::count(dumped.begin(), dumped.end(), '\n')), c.lines);
    }
}

TEST_F(StringTableTest, DumpOfAModuleThatIsNotLoadedFails) {
    WriteProgram();
    // A program file written to disk but not loaded by this process fails just as an absent path
    // does. Each prints the cannot-open message with error 0 and writes nothing to the dump
    // stream.
    for (const std::string& path : {program, dir + "/missing"}) {
        SCOPED_TRACE(path);
        std::string dumped;
        std::string printed;
        EXPECT_FALSE(Dump(path, 3000, dumped, printed));
        EXPECT_EQ(dumped, "");
        EXPECT_EQ(printed, CannotOpenMessage(path, 0));
    }
}

TEST_F(StringTableTest, DumpToAStreamThatCannotBeWrittenFails) {
    // Every write to /dev/full fails for lack of space, so the dump has to report that its output
    // could not be written.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) {
        GTEST_SKIP() << "/dev/full cannot be opened here";
    }
    EXPECT_FALSE(TNux::DumpStringTable(SelfPath().c_str(), 3000, full));
    std::fclose(full);
}

TEST_F(StringTableTest, LoadReplacesTheWholeStringTableAndKeepsTheRest) {
    WriteProgram();
    // Set so the check at the end shows the load keeps the file's permission bits.
    ASSERT_EQ(chmod(program.c_str(), 0750), 0);
    std::string printed;
    // Only lines with language 0011, type 6, a nonzero id and a text field are taken. "17" is read
    // as hexadecimal, so it is another language; it and id 0, a line with no text field, type 7,
    // language 0012 and the remark are skipped without a message. \n escapes become newlines, and
    // a trailing CR is dropped.
    ASSERT_TRUE(
        Load("0011\t6\t201\tnew\\ntext\n"
             "17\t6\t202\tlanguage 17 read as hexadecimal\n"
             "0011\t6\t0\tid zero\n"
             "0011\t6\t203\n"
             "0011\t7\t204\twrong type\n"
             "0012\t6\t205\twrong language\n"
             "remark line\n"
             "0011\t6\t206\ttwo\\n\\nnewlines\r\n"
             "0011\t6\t2999\t\xE3\x81\x82\n",
             printed));
    EXPECT_EQ(printed, "");
    // The old texts 100 and 201 are gone, so the load replaces the table instead of merging into
    // it.
    EXPECT_EQ(TextsOfProgram(),
              (std::map<int, std::string>{{201, "new\ntext"}, {206, "two\n\nnewlines"}, {2999, "\xE3\x81\x82"}}));

    std::string bytes = ReadAll(program);
    // The code bytes still lead the file and the version entry survives. Find with language 0
    // matches the entry stored under 0x0411, and bundle 7, which held only the old text 100, is
    // removed.
    EXPECT_EQ(bytes.rfind(kCode, 0), 0u);
    TResourceImage image;
    ASSERT_TRUE(TNux::Posix::LoadFileImage(program.c_str(), image));
    const TNux::Posix::TResourceEntry* version = image.Find(16, 1, 0);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->data, "version bytes");
    EXPECT_EQ(image.Find(6, 7, 0), nullptr);
    // Masked with fs::perms::all so that only the permission bits are compared.
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(StringTableTest, LoadOfAnEmptyInputLeavesNoTexts) {
    WriteProgram();
    std::string printed;
    // An empty input is a successful load that removes every text but leaves the version resource.
    EXPECT_TRUE(Load(std::string(), printed));
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(TextsOfProgram().empty());
    TResourceImage image;
    ASSERT_TRUE(TNux::Posix::LoadFileImage(program.c_str(), image));
    EXPECT_NE(image.Find(16, 1, 0), nullptr);
}

TEST_F(StringTableTest, LoadReportsATextThatCannotBeAddedAndGoesOn) {
    WriteProgram();
    std::string printed;
    // The 0xFF byte is not valid UTF-8, so text 300 cannot be added. The load prints the write
    // message with EILSEQ, still adds text 301 and returns true.
    EXPECT_TRUE(Load("0011\t6\t300\tbad \xFF text\n0011\t6\t301\tgood\n", printed));
    EXPECT_EQ(printed, "Zov 300のリソースを " + program + "へ書き込めなかったよ(" + std::to_string(EILSEQ) + ")\n");
    EXPECT_EQ(TextsOfProgram(), (std::map<int, std::string>{{301, "good"}}));
}

TEST_F(StringTableTest, LoadOfAnInputWithAReadErrorChangesNothing) {
    WriteProgram();
    std::string before = ReadAll(program);
    std::FILE* in = std::fopen(dir.c_str(), "r");  // every read of a directory fails
    if (in == nullptr) {
        GTEST_SKIP() << "this system does not open a directory as a stream";
    }
    std::string printed;
    EXPECT_FALSE(Load(in, printed));
    std::fclose(in);
    // After a read error the program file is byte for byte unchanged, and the scratch directory
    // holds only it, so no other file is left behind.
    EXPECT_EQ(printed, "Zov -からの読み込みでエラーが起きたよ\n");
    EXPECT_EQ(ReadAll(program), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(StringTableTest, LoadIntoAFileThatCannotBeUpdatedFails) {
    const struct {
        const char* what;
        std::string path;
        int error;
    } cases[] = {
        {"missing file", dir + "/missing", ENOENT},
        {"directory", dir, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program = c.path;
        std::string printed;
        // A missing target gives ENOENT and a directory EISDIR, and the failed load must not
        // create the missing file.
        EXPECT_FALSE(Load("0011\t6\t201\ttext\n", printed));
        EXPECT_EQ(printed, CannotOpenMessage(c.path, c.error));
    }
    EXPECT_FALSE(fs::exists(dir + "/missing"));
}

#ifdef __GLIBC__
// Input whose first read changes what the program's path names, as another load
// or a package upgrade may do while a load reads its input.
struct TChangingInput {
    // text is what the stream yields, offset how much of it has been read, and change runs once,
    // on the first read.
    std::string text;
    std::size_t offset = 0;
    std::function<void()> change;

    static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
        auto* input = static_cast<TChangingInput*>(cookie);
        if (input->change) {
            input->change();
            // Cleared after running, so later reads do not repeat the rename or removal.
            input->change = nullptr;
        }
        // Once offset reaches the end, count is 0, which the cookie stream takes as end of file.
        std::size_t count = std::min(size, input->text.size() - input->offset);
        std::memcpy(buffer, input->text.data() + input->offset, count);
        input->offset += count;
        return static_cast<ssize_t>(count);
    }
};

TEST_F(StringTableTest, LoadWritesOnlyTheFileItBeganWith) {
    const struct {
        const char* what;
        bool replaced;  // else removed
    } cases[] = {{"replaced by another file", true}, {"removed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProgram();
        std::string newer = dir + "/newer";
        std::ofstream(newer, std::ios::binary) << ReadAll(program);
        std::string before = ReadAll(newer);
        // On the first read of the input, a copy of the program is either renamed over the
        // program's path, or the program and the copy are both removed. In both cases the load
        // must fail with ENOENT for that path, leave the file now at the path unchanged, and leave
        // no other file, so it writes only the file it began with.
        TChangingInput input{"0011\t6\t201\tnew text\n", 0, [&] {
                                 if (c.replaced) {
                                     std::rename(newer.c_str(), program.c_str());
                                 } else {
                                     std::remove(program.c_str());
                                     std::remove(newer.c_str());
                                 }
                             }};
        // Only a read function is given, as the stream is opened for reading.
        cookie_io_functions_t functions = {TChangingInput::Read, nullptr, nullptr, nullptr};
        std::FILE* in = fopencookie(&input, "r", functions);
        ASSERT_NE(in, nullptr);
        std::string printed;
        EXPECT_FALSE(Load(in, printed));
        std::fclose(in);
        EXPECT_EQ(printed, CannotOpenMessage(program, ENOENT));
        if (c.replaced) {
            EXPECT_EQ(ReadAll(program), before);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.replaced ? 1 : 0);
    }
}
#endif

TEST_F(StringTableTest, DumpThenLoadGivesTheSameTexts) {
    std::string dumped;
    std::string printed;
    ASSERT_TRUE(Dump(SelfPath(), 3000, dumped, printed));
    // The target here is the code bytes alone, with no image, so the load has to build the table
    // from nothing.
    std::ofstream(program, std::ios::binary) << kCode;
    ASSERT_TRUE(Load(dumped, printed));
    EXPECT_EQ(printed, "");

    std::map<int, std::string> selfTexts;
    for (int id = 1; id < 3000; ++id) {
        char buffer[1024];
        // A null module reads the running program, whose table holds 24 texts. The loaded program
        // must hold the same ones, so nothing is lost between dump and load.
        if (LoadStringA(nullptr, static_cast<UINT>(id), buffer, sizeof buffer) > 0) {
            selfTexts[id] = buffer;
        }
    }
    EXPECT_EQ(selfTexts.size(), 24u);
    EXPECT_EQ(TextsOfProgram(), selfTexts);
}

}  // namespace
