// The string-table load on Windows writes a copy of the program and swaps it in.
// The program here is a copy of this test program, which carries the compiled
// resources; it is not running, so the program renamed aside goes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/StringTable.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TestSupport::Native;
using TestSupport::ReadAll;

class StringTableUpdateTest : public TestSupport::Utf8ScratchDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Utf8ScratchDirTest::SetUp());
        program = dir + "/prog.exe";
        ASSERT_TRUE(fs::copy_file(TestSupport::SelfPath(), program));
        original = ReadAll(program);
    }

    bool Load(const std::string& catalog, std::string& printed) {
        std::FILE* in = TestSupport::StreamOf(catalog);
        testing::internal::CaptureStdout();
        bool loaded = TNux::LoadStringTable(program.c_str(), in);
        printed = testing::internal::GetCapturedStdout();
        std::fclose(in);
        return loaded;
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string program;
    std::string original;
};

// The text of id in the program file, read as a later run's loader reads it.
std::string LoadedText(const std::string& path, UINT id) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return "(no module)";
    }
    char text[1024];
    int length = LoadStringA(module, id, text, sizeof text);
    FreeLibrary(module);
    return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

TEST_F(StringTableUpdateTest, NewTableReplacesTheOldAndTheVersionStays) {
    std::string printed;
    ASSERT_TRUE(
        Load("0011\t6\t201\tonly one\\n\r\n0011\t6\t4000\tfar away\n0011\t6\t300\t" + Native("ソ表%s(%d)\\n") + "\n",
             printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(LoadedText(program, 201), "only one\n");
    EXPECT_EQ(LoadedText(program, 4000), "far away");
    EXPECT_EQ(LoadedText(program, 300), Native("ソ表%s(%d)\n"));
    EXPECT_EQ(LoadedText(program, 101), "");
    char* comments = nullptr;
    UINT length = 0;
    DWORD size = GetFileVersionInfoSizeA(program.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\041104b0\\Comments",
                               reinterpret_cast<void**>(&comments), &length));
    EXPECT_EQ(Entries(), std::vector<std::string>{"prog.exe"});
}

TEST_F(StringTableUpdateTest, CopiesLeftByLoadsStoppedByForceGoAtTheNextLoad) {
    // Only names of the program's copies (the suffix and a process id) are removed.
    for (const char* name : {"prog.exe.sw-new-4242", "prog.exe.sw-new-1", "prog.exe.sw-new-x", "prog.exe.sw-new-",
                             "other.exe.sw-new-4242"}) {
        std::ofstream(dir + "/" + name, std::ios::binary) << "left over";
    }
    std::string printed;
    ASSERT_TRUE(Load("0011\t6\t201\tx\n", printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(LoadedText(program, 201), "x");
    std::vector<std::string> entries = Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"other.exe.sw-new-4242", "prog.exe", "prog.exe.sw-new-", "prog.exe.sw-new-x"}));
}

TEST_F(StringTableUpdateTest, FailedSwapLeavesTheProgramAsItWas) {
    // A directory that holds a file takes the name the program would be moved to.
    fs::create_directories(program + ".sw-old/inside");
    std::string printed;
    EXPECT_FALSE(Load("0011\t6\t201\tx\n", printed));
    std::string prefix = Native("Zov ") + program + Native("への出力ファイルへの書き込みでエラーが起きたよ(");
    EXPECT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    EXPECT_EQ(printed.find("(0)"), std::string::npos) << printed;
    EXPECT_EQ(ReadAll(program), original);
    EXPECT_EQ(Entries().size(), 2u);  // the program and the folder in the way: no copy
}

TEST_F(StringTableUpdateTest, ProgramThatIsNotAFileIsReportedWithMessage300) {
    std::string folder = dir + "/folder.exe";
    fs::create_directory(folder);
    program = folder;
    std::string printed;
    EXPECT_FALSE(Load("0011\t6\t201\tx\n", printed));
    std::string prefix = Native("Zov ") + folder + Native("が開けないよ(");
    EXPECT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    EXPECT_EQ(printed.find("(0)"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Entries().size(), 2u);  // the program and the folder: no copy
}

}  // namespace
