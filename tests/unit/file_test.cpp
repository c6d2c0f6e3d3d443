/*
 * Tests the toolkit's handle classes and TFile, which open, write, seek and close files through
 * Win32-style calls; the codes read back with GetLastError are errno values. THandle only stores a
 * handle. TKernelHandle closes the one it holds on Close, on Attach and on destruction. TFile adds
 * creation of missing parent folders, and a lookup beside the program for names opened with
 * OPEN_EXISTING. Each test runs in its own scratch directory, made current so that relative names
 * land there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "toolkit/File.h"
#include "toolkit/Handle.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/FileHandle.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TestSupport::ReadAll;
using TestSupport::SelfPath;

// A scratch directory that is also the current directory while the test runs, so
// that relative names stay inside it.
class FileTest : public TestSupport::ScratchDirTest {
protected:
    // The base setup runs first; if it fails fatally, the macro returns before the current
    // directory is moved into dir.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchDirTest::SetUp());
        previous = fs::current_path();
        fs::current_path(dir);
    }
    // The old directory comes back before the base removes the scratch directory, so the run is
    // not left inside a removed folder. The error is ignored so that teardown always reaches the
    // base.
    void TearDown() override {
        std::error_code ignored;
        fs::current_path(previous, ignored);
        ScratchDirTest::TearDown();
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Turns INVALID_HANDLE_VALUE into nullptr, so raw handles compare the way TFile's Handle does
    // on failure.
    static HANDLE OpenForWriting(const std::string& path, DWORD shareMode = 0) {
        HANDLE handle =
            CreateFileA(path.c_str(), GENERIC_WRITE, shareMode, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

    // True when nobody holds the file exclusively (so an earlier holder has closed it).
    static bool Available(const std::string& path) {
        // An exclusive open fails while any other handle to the file is open, as the share-mode
        // test shows, so a null probe means the file is still held.
        TFile probe(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return probe.Handle() != nullptr;
    }

    fs::path previous;
};

TEST_F(FileTest, PlainHandleNeitherOwnsNorClosesItsHandle) {
    THandle none;
    EXPECT_EQ(none.Handle(), nullptr);

    HANDLE raw = OpenForWriting(Path("held"));
    ASSERT_NE(raw, nullptr);
    {
        THandle holder(raw);
        EXPECT_EQ(holder.Handle(), raw);
        // Attach returns the object itself. Attaching nullptr drops the raw handle without closing
        // it.
        EXPECT_EQ(&holder.Attach(nullptr), &holder);
        EXPECT_EQ(holder.Handle(), nullptr);
        // The handle is put back before the scope ends. If THandle owned it, destruction would
        // close it, and the CloseHandle below would then fail.
        holder.Attach(raw);
    }
    // Still open after the THandle is gone: its close succeeds now.
    EXPECT_TRUE(CloseHandle(raw));
}

TEST_F(FileTest, KernelHandleCloseSemantics) {
    TKernelHandle none;
    // Close on an empty TKernelHandle succeeds, and so does repeating it; after a real close the
    // handle is nullptr, so the later Close is the same no-op.
    EXPECT_TRUE(none.Close());
    EXPECT_TRUE(none.Close());

    TKernelHandle owner(OpenForWriting(Path("owned"), 0));
    ASSERT_NE(owner.Handle(), nullptr);
    // The exclusive holder keeps the probe out until Close releases the file.
    EXPECT_FALSE(Available(Path("owned")));
    EXPECT_TRUE(owner.Close());
    EXPECT_EQ(owner.Handle(), nullptr);
    EXPECT_TRUE(Available(Path("owned")));
    EXPECT_TRUE(owner.Close());
}

TEST_F(FileTest, KernelHandleClosesOnDestructionAndOnAttach) {
    {
        TKernelHandle owner(OpenForWriting(Path("first"), 0));
        ASSERT_NE(owner.Handle(), nullptr);
        HANDLE second = OpenForWriting(Path("second"), 0);
        ASSERT_NE(second, nullptr);
        // Attaching closes the old handle before storing the new one: first becomes free while
        // second is held.
        EXPECT_EQ(&owner.Attach(second), &owner);
        EXPECT_EQ(owner.Handle(), second);
        EXPECT_TRUE(Available(Path("first")));
        EXPECT_FALSE(Available(Path("second")));
    }
    // Leaving the scope closed second through the destructor.
    EXPECT_TRUE(Available(Path("second")));
}

TEST_F(FileTest, RefusedCloseKeepsTheHandleUntilALaterClose) {
    // A descriptor number far beyond any open file: the platform refuses to close it.
    auto* broken = new TNux::Posix::TFileHandle{INT_MAX};
    TKernelHandle owner(broken);
    // A failed close returns false and keeps the handle object, so the owner still points to it.
    EXPECT_FALSE(owner.Close());
    EXPECT_EQ(owner.Handle(), broken);
    // The refused close released the descriptor; the next one lets go of the handle.
    EXPECT_TRUE(owner.Close());
    EXPECT_EQ(owner.Handle(), nullptr);

    // A reopen after a refused close: Attach lets go of the old handle and stores
    // the new one.
    owner.Attach(new TNux::Posix::TFileHandle{INT_MAX});
    // The new handle fails to close as well and stays held until Attach replaces it.
    EXPECT_FALSE(owner.Close());
    HANDLE replacement = OpenForWriting(Path("replacement"));
    ASSERT_NE(replacement, nullptr);
    // Attach returns the owner as usual even though the old handle's close was refused.
    EXPECT_EQ(&owner.Attach(replacement), &owner);
    EXPECT_EQ(owner.Handle(), replacement);
}

TEST_F(FileTest, OpenMakesMissingParentDirectories) {
    // Every folder on the way is created. Backslashes count as separators and end up as the same
    // forward-slash path. Relative names are made below dir, which is the current directory.
    const struct {
        const char* what;
        std::string name;
        std::string madeFile;
    } cases[] = {
        {"one missing level, absolute", Path("one/out.zov"), Path("one/out.zov")},
        {"three missing levels, absolute", Path("a/b/c/out.zov"), Path("a/b/c/out.zov")},
        {"backslash separators", dir + "\\x\\y\\out.zov", Path("x/y/out.zov")},
        {"one missing level, relative", "rel/out.zov", Path("rel/out.zov")},
        {"relative under an existing first directory", "one/two/out.zov", Path("one/two/out.zov")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The TFile dies at the end of each pass, closing the file before the next case.
        TFile file(c.name.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file.Handle(), nullptr);
        EXPECT_TRUE(fs::is_regular_file(c.madeFile));
    }
}

TEST_F(FileTest, OpenNeverMakesTheFirstNameOfARelativePath) {
    // Unlike rel/out.zov above, where the single missing folder is made, two missing relative
    // levels make nothing. The open fails with ENOENT, and dir stays empty.
    errno = 0;
    TFile file("missing/sub/out.zov", GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file.Handle(), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileTest, FailedCreationLeavesTheErrorOfTheLastAttempt) {
    fs::create_directory(Path("taken"));
    const struct {
        const char* what;
        std::string name;
        DWORD error;
    } cases[] = {
        {"a directory, named without a separator", "taken", EISDIR},
        {"a directory, named with separators", Path("taken"), EISDIR},
        {"below a regular file", Path("plain/out.zov"), ENOTDIR},
    };
    // plain is written before the loop runs, so the third case finds a regular file where a folder
    // is needed.
    std::ofstream(Path("plain")) << "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last error is cleared each time, so the expected code can only come from this
        // attempt.
        SetLastError(0);
        TFile file(c.name.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file.Handle(), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The failed attempts removed neither the directory nor the file in the way.
    EXPECT_TRUE(fs::is_directory(Path("taken")));
    EXPECT_TRUE(fs::is_regular_file(Path("plain")));
}

TEST_F(FileTest, OpenExistingLooksBesideTheProgram) {
    fs::path programDir = fs::path(SelfPath()).parent_path();
    // The names carry the process id, so runs at the same time do not meet in the program's
    // directory.
    std::string unique = "genzov-unit-fallback-" + std::to_string(getpid());
    std::string subdir = unique + "-dir";
    // These entries live outside the scratch directory; the destructor removes them even when an
    // ASSERT returns early.
    struct Cleanup {
        fs::path a, b;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove(a, ignored);
            fs::remove_all(b, ignored);
        }
    } cleanup{programDir / unique, programDir / subdir};
    std::ofstream(programDir / unique, std::ios::binary) << "beside the program";
    fs::create_directory(programDir / subdir);
    std::ofstream(programDir / subdir / "inner.txt", std::ios::binary) << "below the program";

    const struct {
        std::string name;
        std::string contents;
    } cases[] = {
        {unique, "beside the program"},
        {subdir + "/inner.txt", "below the program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(fs::exists(c.name));  // not in the current directory
        // The file is found only through the lookup in the program's directory.
        TFile file(c.name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file.Handle(), nullptr);
        char buffer[64] = {};
        DWORD read = 0;
        // One byte is kept back, and read gives the count actually read.
        ASSERT_TRUE(ReadFile(file.Handle(), buffer, sizeof buffer - 1, &read, nullptr));
        EXPECT_EQ(std::string(buffer, read), c.contents);
    }
}

TEST_F(FileTest, OpenExistingOfAFileThatIsNowhereFailsAndMakesNothing) {
    // A plain, a relative and an absolute name, none of them existing anywhere: each fails with
    // ENOENT and creates no folder.
    for (std::string name :
         {std::string("nowhere-") + std::to_string(getpid()), std::string("nodir/nofile"), Path("nodir/nofile")}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        TFile file(name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file.Handle(), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileTest, ReopenClosesTheHeldFileFirst) {
    TFile file(Path("first").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file.Handle(), nullptr);
    EXPECT_FALSE(Available(Path("first")));

    // Open returns the TFile itself and closes first before opening second.
    EXPECT_EQ(&file.Open(Path("second").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
              &file);
    ASSERT_NE(file.Handle(), nullptr);
    EXPECT_TRUE(Available(Path("first")));
    EXPECT_FALSE(Available(Path("second")));

    // A reopen that fails leaves no handle, and the earlier file closed.
    file.Open(Path("missing").c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file.Handle(), nullptr);
    EXPECT_TRUE(Available(Path("second")));
}

TEST_F(FileTest, ShareModeDecidesWhetherASecondOpenerGetsIn) {
    const struct {
        const char* what;
        DWORD firstShare;
        DWORD secondShare;
        bool secondOpens;
    } cases[] = {
        {"exclusive, then exclusive", 0, 0, false},
        {"exclusive, then sharing reads", 0, FILE_SHARE_READ, false},
        {"sharing reads, then exclusive", FILE_SHARE_READ, 0, false},
        {"sharing reads twice", FILE_SHARE_READ, FILE_SHARE_READ, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Path("shared");
        TFile first(path.c_str(), GENERIC_WRITE, c.firstShare, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(first.Handle(), nullptr);
        DWORD written = 0;
        ASSERT_TRUE(first.Write("hello", 5, &written));

        TFile second(path.c_str(), GENERIC_WRITE, c.secondShare, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(second.Handle() != nullptr, c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(EWOULDBLOCK));
            // The refused opener must not have cut the held file.
            EXPECT_EQ(ReadAll(path), "hello");
        }
        // second is closed before first. An exclusive reopen then succeeds, showing that no handle
        // from this case outlives it.
        second.Close();
        first.Close();
        TFile after(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(after.Handle(), nullptr);
    }
}

TEST_F(FileTest, SizeSeekWriteAndType) {
    TFile file(Path("data").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file.Handle(), nullptr);
    EXPECT_EQ(file.Type(), FILE_TYPE_DISK);
    // high is preset to 99, so the test sees Size set the upper 32 bits to 0.
    DWORD high = 99;
    EXPECT_EQ(file.Size(&high), 0u);
    EXPECT_EQ(high, 0u);

    DWORD written = 0;
    ASSERT_TRUE(file.Write("0123456789", 10, &written));
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_EQ(file.Seek(0, FILE_CURRENT), 10u);
    // Traced: ten digits leave the position at 10. Seeking to 0 and writing ab gives ab23456789.
    // Three back from an end of 10 is 7, and XYZ overwrites 789, giving ab23456XYZ.
    EXPECT_EQ(file.Seek(0, FILE_BEGIN), 0u);
    ASSERT_TRUE(file.Write("ab", 2, &written));
    EXPECT_EQ(file.Seek(-3, FILE_END), 7u);
    ASSERT_TRUE(file.Write("XYZ", 3, &written));
    // With a high part given, Seek reports the upper half of the new position there; for position
    // 4 it is 0.
    LONG distanceHigh = 0;
    EXPECT_EQ(file.Seek(4, FILE_BEGIN, &distanceHigh), 4u);
    EXPECT_EQ(distanceHigh, 0);
    EXPECT_TRUE(file.Write("", 0, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadAll(Path("data")), "ab23456XYZ");
}

TEST_F(FileTest, OperationsWithoutAHandleFail) {
    TFile file(Path("missing").c_str(), GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(file.Handle(), nullptr);
    // Without a handle, each call returns its Win32 failure value. Write clears the count preset
    // to 7, and Close succeeds, as on an empty TKernelHandle.
    EXPECT_EQ(file.Size(), INVALID_FILE_SIZE);
    EXPECT_EQ(file.Seek(0, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(file.Type(), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
    DWORD written = 7;
    EXPECT_FALSE(file.Write("x", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(file.Close());
}

TEST_F(FileTest, WriteToAFullDeviceFails) {
    TFile full("/dev/full", GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Skipped rather than failed where /dev/full cannot be opened.
    if (full.Handle() == nullptr) {
        GTEST_SKIP() << "/dev/full cannot be opened here";
    }
    EXPECT_EQ(full.Type(), FILE_TYPE_CHAR);
    DWORD written = 7;
    // /dev/full opens, but every write fails with ENOSPC, and the preset count is cleared.
    EXPECT_FALSE(full.Write("abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOSPC));
}

TEST_F(FileTest, MakeDirectories) {
    // Absolute, backslash-separated and relative names all succeed; single/inner works because the
    // line before made single.
    EXPECT_TRUE(MakeDirectories(Path("p/q/r").c_str()));
    EXPECT_TRUE(fs::is_directory(Path("p/q/r")));
    EXPECT_TRUE(MakeDirectories((dir + "\\s\\t").c_str()));
    EXPECT_TRUE(fs::is_directory(Path("s/t")));
    EXPECT_TRUE(MakeDirectories("single"));
    EXPECT_TRUE(fs::is_directory(Path("single")));
    EXPECT_TRUE(MakeDirectories("single/inner"));
    EXPECT_TRUE(fs::is_directory(Path("single/inner")));
}

TEST_F(FileTest, MakeDirectoriesRefusals) {
    fs::create_directory(Path("exists"));
    std::string tooLong = dir;
    // Grows past MAX_PATH so the path no longer fits the path buffer.
    while (tooLong.size() < MAX_PATH + 20) {
        tooLong += "/long-level";
    }
    // Each of these is refused; an existing directory counts as failure, not success.
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"an existing directory", Path("exists")},
        {"an existing relative directory", "exists"},
        {"relative, two levels below a missing first name", "missing/sub"},
        {"too long for the path buffer", tooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(MakeDirectories(c.path.c_str()));
    }
    // The refusals leave nothing behind: no partial missing or long-level folders, and exists
    // stays empty.
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_FALSE(fs::exists(Path("long-level")));
    EXPECT_TRUE(fs::is_empty(Path("exists")));
}

}  // namespace
