// Faults of the output file on Windows, where no file-size limit or preloaded
// library can fail a write: the file layer's fault hook (toolkit/FileFaults.h)
// fails its writes once a byte budget is spent, and its close when armed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "generator/ContainerWriter.h"
#include "generator/OutputStage.h"
#include "generator/PropertyMap.h"
#include "toolkit/File.h"
#include "toolkit/FileFaults.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Bytes that writes may still put out; negative: no limit.
long long writeBudget = -1;
// One-shot: AllowClose clears it after failing once, and TearDown clears it too.
bool failClose = false;

// Writes with a budget: a write past it fails as a full disk does. An armed close
// reports a failed write-back once.
class TBudgetFaults : public TFileFaults {
public:
    // Worked: with a budget of 10, a 6-byte write leaves 4. A 5-byte write then fails with
    // ERROR_DISK_FULL and leaves 4. A 4-byte write passes and leaves 0, after which only zero-byte
    // writes pass.
    bool AllowWrite(DWORD count) override {
        if (writeBudget >= 0 && count > writeBudget) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        if (writeBudget >= 0) {
            writeBudget -= count;
        }
        return true;
    }
    bool AllowClose() override {
        if (failClose) {
            failClose = false;
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        return true;
    }
};

TBudgetFaults budgetFaults;

}  // namespace

namespace {

using TestSupport::CannotOpenMessage;
using TestSupport::kFileHeaderSize;
using TestSupport::ReadAll;
using TestSupport::WriteFailedMessage;

class OutputStageFaultTest : public TestSupport::Utf8ScratchDirTest {
protected:
    void SetUp() override {
        // Stops SetUp early if the base class's setup failed, so no hook is installed for a test
        // that cannot run.
        ASSERT_NO_FATAL_FAILURE(Utf8ScratchDirTest::SetUp());
        properties.Set("name", "a");
        properties.Set("type", "b");
        properties.Set("vendor", "c");
        // The hook is in force only between SetUp and TearDown, which removes it before resetting
        // the budget and the close flag.
        fileFaults = &budgetFaults;
    }
    void TearDown() override {
        fileFaults = nullptr;
        writeBudget = -1;
        failClose = false;
        Utf8ScratchDirTest::TearDown();
    }

    // Standard output is captured because the failure message printed there is part of what each
    // test checks.
    bool Run(const std::string& path, std::string& printed) {
        testing::internal::CaptureStdout();
        bool result = WriteContainerFile(path.c_str(), properties);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    PropertyMap properties;
};

TEST_F(OutputStageFaultTest, FailedWriteOrCloseRemovesTheFileAndKeepsTheDirectoryItMade) {
    std::string complete = dir + "/complete.zov";
    std::string printed;
    ASSERT_TRUE(Run(complete, printed));
    // The complete file's size sets the later budgets. The "final header" case, whose budget
    // equals that size, still fails, so a full run writes more bytes than the file finally holds.
    const long long size = static_cast<long long>(fs::file_size(complete));
    const struct {
        const char* what;
        long long budget;
        bool closeFails;
    } cases[] = {
        {"first header", 0, false},
        {"header short by one byte", kFileHeaderSize - 1, false},
        {"properties chunk header", kFileHeaderSize, false},
        {"compressed bytes", kFileHeaderSize + 40, false},
        {"end chunk", size - 12, false},
        {"final header", size, false},
        {"close", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each path lies under made/, which does not exist before the first case. It must be there
        // after every failed run, while the output file itself is gone.
        std::string path = dir + "/made/" + c.what + ".zov";
        writeBudget = c.budget;
        failClose = c.closeFails;
        EXPECT_FALSE(Run(path, printed));
        writeBudget = -1;
        EXPECT_EQ(printed, WriteFailedMessage(path, static_cast<int>(ERROR_DISK_FULL)));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_directory(dir + "/made"));
    }
}

TEST_F(OutputStageFaultTest, OutputThatCannotBeCreatedIsReportedWithTheWindowsCode) {
    fs::create_directory(dir + "/taken");
    std::string held = dir + "/held.zov";
    std::ofstream(held, std::ios::binary) << "held";
    // Opened with no sharing, so the writer's own open of this file fails with
    // ERROR_SHARING_VIOLATION until CloseHandle below.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const struct {
        const char* what;
        std::string path;
        DWORD error;
    } cases[] = {
        {"an existing directory", dir + "/taken", ERROR_ACCESS_DENIED},
        {"a file held without sharing", held, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string printed;
        EXPECT_FALSE(Run(c.path, printed));
        EXPECT_EQ(printed, CannotOpenMessage(c.path, static_cast<int>(c.error)));
    }
    CloseHandle(holder);
    EXPECT_TRUE(fs::is_directory(dir + "/taken"));
    // Neither failed open removed the directory or changed the held file.
    EXPECT_EQ(ReadAll(held), "held");
}

}  // namespace
