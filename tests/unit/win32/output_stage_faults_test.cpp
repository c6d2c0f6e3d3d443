// Faults of the output file on Windows, where no file-size limit or preloaded
// library can fail a write: the file layer's Write and Close are wrapped at link
// time (see cmake/Win32Tests.cmake) and fail once a byte budget is spent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ContainerWriter.h"
#include "OutputStage.h"
#include "PropertyMap.h"
#include "toolkit/File.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Bytes that writes may still put out; negative: no limit.
long long writeBudget = -1;
bool failClose = false;

}  // namespace

extern "C" {

bool __real__ZN5TFile5WriteEPKvmPmPv(TFile* file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
bool __real__ZN13TKernelHandle5CloseEv(TKernelHandle* handle);

// TFile::Write with a budget: a write past it fails as a full disk does.
bool __wrap__ZN5TFile5WriteEPKvmPmPv(TFile* file, const void* buffer, DWORD count, DWORD* written, void* overlapped) {
    if (writeBudget >= 0 && count > writeBudget) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    if (writeBudget >= 0) {
        writeBudget -= count;
    }
    return __real__ZN5TFile5WriteEPKvmPmPv(file, buffer, count, written, overlapped);
}

// TKernelHandle::Close that, when armed, reports a failed write-back once.
bool __wrap__ZN13TKernelHandle5CloseEv(TKernelHandle* handle) {
    if (failClose && handle->Handle() != nullptr) {
        failClose = false;
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return __real__ZN13TKernelHandle5CloseEv(handle);
}

}  // extern "C"

namespace {

using TestSupport::CannotOpenMessage;
using TestSupport::ReadAll;
using TestSupport::WriteFailedMessage;

class OutputStageFaultTest : public TestSupport::Utf8ScratchDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Utf8ScratchDirTest::SetUp());
        properties.Set("name", "a");
        properties.Set("type", "b");
        properties.Set("vendor", "c");
    }
    void TearDown() override {
        writeBudget = -1;
        failClose = false;
        Utf8ScratchDirTest::TearDown();
    }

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
    EXPECT_EQ(ReadAll(held), "held");
}

}  // namespace
