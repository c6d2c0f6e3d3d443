// The Windows answers to what a name stands for, and removal through the handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/platform/FileChecks.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using FileChecksTest = TestSupport::ScratchDirTest;

// Creates or truncates the file with DELETE access beside write and with no sharing, as the tests
// remove it through this handle.
HANDLE CreateForWriting(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(FileChecksTest, OnlyNothingOrARegularFileMayBeCreated) {
    std::ofstream(dir + "/plain") << "plain";
    fs::create_directory(dir + "/folder");
    const struct {
        std::string path;
        bool allowed;
        DWORD error;
    } cases[] = {
        {dir + "/missing", true, 0},
        {dir + "/new/missing", true, 0},
        {dir + "/plain", true, 0},
        {dir + "\\plain", true, 0},
        {dir + "/folder", false, ERROR_ACCESS_DENIED},
        {"NUL", false, ERROR_INVALID_PARAMETER},
        {dir + "/NUL", false, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared first so that an error left by an earlier call cannot pass for the expected one.
        // Missing paths, even under a missing directory, and a regular file by either separator
        // are allowed; a directory and the NUL device are refused with their own codes.
        SetLastError(0);
        EXPECT_EQ(TNux::NamesNothingOrRegularFile(c.path.c_str()), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST_F(FileChecksTest, DeletesTheHeldFileWhenItIsClosed) {
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(TNux::DeleteHeldFile(file, path.c_str()));
    // The file's absence is checked only after the handle closes, the point at which the removal
    // is expected to have happened.
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileChecksTest, NeverDeletesADeviceOrWithoutAHandle) {
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE device =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(TNux::DeleteHeldFile(device, "NUL"));
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_FALSE(TNux::DeleteHeldFile(nullptr, path.c_str()));
    EXPECT_TRUE(CloseHandle(file));
    // Neither refused call removed anything: the file made at the start is still there.
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
