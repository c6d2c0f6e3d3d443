/*
 * Exercises two file checks against real entries in a scratch directory. NamesNothingOrRegularFile
 * allows a path only if it names nothing or, after following links, a regular file, and sets errno
 * to say why not. DeleteHeldFile removes the file behind an open handle only while the path still
 * leads to that same file; links stay, and their targets go.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/FileChecks.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TestSupport::ReadAll;

using FileChecksTest = TestSupport::ScratchDirTest;

// Share mode 0 holds the file exclusively, and DELETE access is asked for alongside writing
// because these handles are passed to DeleteHeldFile.
HANDLE CreateForWriting(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(FileChecksTest, OnlyNothingOrARegularFileMayBeCreated) {
    std::ofstream(dir + "/plain") << "plain";
    fs::create_directory(dir + "/folder");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    fs::create_symlink(dir + "/plain", dir + "/to-plain");
    fs::create_symlink(dir + "/missing", dir + "/dangling");
    fs::create_symlink("/dev/null", dir + "/to-null");
    // A missing name, a regular file, a backslash spelling of it and links to either are allowed,
    // even a dangling link. A directory gives EISDIR, a pipe or a link to a device gives EINVAL,
    // and a name below a regular file gives ENOTDIR.
    const struct {
        std::string path;
        bool allowed;
        int error;
    } cases[] = {
        {dir + "/missing", true, 0},    {dir + "/plain", true, 0},         {dir + "\\plain", true, 0},
        {dir + "/to-plain", true, 0},   {dir + "/dangling", true, 0},      {dir + "/folder", false, EISDIR},
        {dir + "/pipe", false, EINVAL}, {dir + "/to-null", false, EINVAL}, {dir + "/plain/below", false, ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // errno is cleared first so that a value left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(TNux::NamesNothingOrRegularFile(c.path.c_str()), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

TEST_F(FileChecksTest, DeletesTheHeldFile) {
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(TNux::DeleteHeldFile(file, path.c_str()));
    EXPECT_FALSE(fs::exists(path));
    // The handle stays valid after its file is deleted and still has to be closed.
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileChecksTest, ThroughALinkDeletesTheTargetAndKeepsTheLink) {
    fs::create_directory(dir + "/real");
    fs::create_symlink("real/target.zov", dir + "/out.zov");
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(fs::exists(dir + "/real/target.zov"));
    EXPECT_TRUE(TNux::DeleteHeldFile(file, path.c_str()));
    EXPECT_FALSE(fs::exists(dir + "/real/target.zov"));
    // Only the target went; the link itself, now dangling, remains.
    EXPECT_TRUE(fs::is_symlink(dir + "/out.zov"));
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileChecksTest, LeavesAFileThatTookTheHeldOnesPlace) {
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::ofstream(dir + "/other") << "another file";
    // rename puts a different file at the path while the handle still holds the replaced one.
    // DeleteHeldFile then finds that the path no longer leads to the held file, fails with ENOENT,
    // and leaves the newcomer's contents intact.
    ASSERT_EQ(rename((dir + "/other").c_str(), path.c_str()), 0);
    errno = 0;
    EXPECT_FALSE(TNux::DeleteHeldFile(file, path.c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadAll(path), "another file");
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileChecksTest, NeverDeletesADeviceOrWithoutAHandle) {
    std::string path = dir + "/out.zov";
    HANDLE file = CreateForWriting(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE device = CreateFileA("/dev/null", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    errno = 0;
    // A character device is refused with EINVAL even though the handle and the path match.
    EXPECT_FALSE(TNux::DeleteHeldFile(device, "/dev/null"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_TRUE(CloseHandle(device));
    // A null handle is refused, and the file at the path stays.
    EXPECT_FALSE(TNux::DeleteHeldFile(nullptr, path.c_str()));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
