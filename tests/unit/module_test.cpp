#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "generator/RunFlow.h"
#include "toolkit/ModuleInstance.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"
#include "toolkit/platform/win32-on-posix/DescriptorIo.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/RunningProgram.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TestSupport::SelfPath;

TEST(GetModuleHandleA, FindsOnlyTheRunningProgram) {
    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    // The null name and the program's own path give the very same handle.
    EXPECT_EQ(GetModuleHandleA(SelfPath().c_str()), self);
    // Another spelling of the same file names the same module.
    fs::path path = SelfPath();
    std::string respelled = (path.parent_path() / "." / path.filename()).string();
    EXPECT_EQ(GetModuleHandleA(respelled.c_str()), self);

    // /dev/null exists but is not the program, and it still fails with ENOENT, as a missing file
    // does.
    for (const char* other : {"/nonexistent/genzov", "/dev/null"}) {
        SCOPED_TRACE(other);
        errno = 0;
        EXPECT_EQ(GetModuleHandleA(other), nullptr);
        EXPECT_EQ(errno, ENOENT);
    }
}

class VerifiedImagePathTest : public TestSupport::ScratchDirTest {};

TEST_F(VerifiedImagePathTest, TakesOnlyAPathToTheRunningImage) {
    using TNux::Posix::VerifiedImagePath;
    const std::string self = SelfPath();
    EXPECT_EQ(VerifiedImagePath(self.c_str()), self);
    // A link is followed to the program's own file, as the system's answer is.
    const std::string link = dir + "/link";
    fs::create_symlink(self, link);
    EXPECT_EQ(VerifiedImagePath(link.c_str()), self);

    // Files that are not the running image, or not there, give no path.
    const std::string text = dir + "/text";
    // Neither a plain text file nor a copy of the program cut to 256 bytes counts as the running
    // image.
    std::ofstream(text) << std::string(8192, 'x');
    const std::string cut = dir + "/cut";
    std::ofstream(cut, std::ios::binary) << std::ifstream(self, std::ios::binary).rdbuf();
    fs::resize_file(cut, 256);
    // A relative path to the very program is refused, as are an empty string and null.
    const std::string relative = fs::relative(self, fs::current_path()).string();
    for (const std::string& other : {text, cut, dir + "/missing", relative, std::string()}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(VerifiedImagePath(other.c_str()), "");
    }
    EXPECT_EQ(VerifiedImagePath(nullptr), "");
}

TEST_F(VerifiedImagePathTest, ProgramFileOpensAsOftenAsAsked) {
    // The first open of the program's own file may be the one its path check
    // kept; every one must read the file from its start.
    for (int round = 0; round < 2; ++round) {
        // Each round opens the file afresh, and the read at offset 0 must find the ELF magic
        // whatever position an earlier open left behind.
        TNux::Posix::TDescriptor file(TNux::Posix::OpenProgramFile(SelfPath()));
        ASSERT_TRUE(file.Valid());
        char magic[4] = {};
        ASSERT_TRUE(TNux::Posix::ReadAt(file.Get(), magic, sizeof magic, 0));
        EXPECT_EQ(std::string(magic, sizeof magic),
                  "\x7F"
                  "ELF");
    }
    errno = 0;
    // A missing file gives -1 with errno ENOENT.
    EXPECT_EQ(TNux::Posix::OpenProgramFile(dir + "/missing"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(GetModuleFileNameA, GivesThePathCutToTheBuffer) {
    const std::string self = SelfPath();
    char buffer[MAX_PATH];
    ASSERT_LT(self.size(), sizeof buffer);
    // The returned count is the path length without the terminator when it fits.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), self.size());
    EXPECT_EQ(std::string(buffer), self);
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, sizeof buffer), self.size());

    errno = 0;
    // With room for 5, the call returns 5, keeps 4 characters plus the terminator, and sets
    // ENAMETOOLONG.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer), self.substr(0, 4));
    EXPECT_EQ(errno, ENAMETOOLONG);

    errno = 0;
    // A zero-size buffer copies nothing and sets EINVAL.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
    EXPECT_EQ(errno, EINVAL);

    TPosixModule unknown("");
    errno = 0;
    EXPECT_EQ(GetModuleFileNameA(&unknown, buffer, sizeof buffer), 0u);
    EXPECT_EQ(errno, ENOENT);
}

TEST(LoadStringA, CutsTheTextToTheLimitLessOne) {
    // Texts are converted to the locale's codeset, so the expected bytes hold only under UTF-8.
    if (!TNux::Posix::LocaleIsUtf8()) {
        GTEST_SKIP() << "the locale's codeset is not UTF-8";
    }
    const std::string text = "Zov 出力ファイル指定は一つだけなよ\n";
    char buffer[1024];
    EXPECT_EQ(LoadStringA(nullptr, 201, buffer, sizeof buffer), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(buffer), text);
    // The cut is by bytes: "Zov " is 4 bytes and each of the next two characters 3, so 9 bytes
    // split the second character.
    EXPECT_EQ(LoadStringA(nullptr, 201, buffer, 10), 9);
    EXPECT_EQ(std::string(buffer), text.substr(0, 9));
    // A limit of 1 leaves room only for the terminator.
    EXPECT_EQ(LoadStringA(nullptr, 201, buffer, 1), 0);
    EXPECT_STREQ(buffer, "");

    // The stale text shows that a failed load still clears the buffer.
    std::strcpy(buffer, "stale");
    errno = 0;
    EXPECT_EQ(LoadStringA(nullptr, 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(errno, ENOENT);

    errno = 0;
    EXPECT_EQ(LoadStringA(nullptr, 201, buffer, 0), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST(TModuleInstance, HoldsTheHandleItIsGiven) {
    TModuleInstance instance;
    EXPECT_EQ(instance.GetHandle(), nullptr);
    HINSTANCE self = GetModuleHandleA(nullptr);
    // SetHandle returns the instance itself, so calls can be chained.
    EXPECT_EQ(&instance.SetHandle(self), &instance);
    EXPECT_EQ(instance.GetHandle(), self);
    char buffer[MAX_PATH];
    EXPECT_EQ(instance.GetFileName(buffer, sizeof buffer), SelfPath().size());
    EXPECT_EQ(std::string(buffer), SelfPath());
}

TEST(GetModulePath, FillsTheBufferWithTheModulesPath) {
    char buffer[MAX_PATH];
    // A null module means the running program, and the call returns the buffer it filled.
    EXPECT_EQ(GetModulePath(buffer, nullptr), buffer);
    EXPECT_EQ(std::string(buffer), SelfPath());

    const std::string longPath = "/" + std::string(300, 'm');
    const struct {
        const char* what;
        std::string modulePath;
        std::string expected;
    } cases[] = {
        {"unknown path", "", ""},
        // A cut path would name another file.
        {"path longer than the buffer", longPath, ""},
        {"another file", "/opt/tools/genzov", "/opt/tools/genzov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPosixModule module(c.modulePath);
        // Filling with 'x' first makes any unterminated or leftover bytes show up in the
        // comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetModulePath(buffer, &module), buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

}  // namespace
