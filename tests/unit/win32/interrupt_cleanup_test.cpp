// The console control routine, called as the system calls it on its own thread
// for Ctrl-C, Ctrl-Break and console close, with an ending that records instead
// of ending the test program. Sending real console events is left to Windows
// itself: Wine does not deliver them to a program without a console window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "toolkit/platform/InterruptCleanup.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32/ConsoleEvents.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

UINT endedWith = 0;
int endings = 0;

void RecordEnding(UINT status) {
    endedWith = status;
    ++endings;
}

class InterruptCleanupTest : public TestSupport::ScratchDirTest {
protected:
    void SetUp() override {
        TestSupport::ScratchDirTest::SetUp();
        TNux::Win32::SetRunEnding(RecordEnding);
        endedWith = 0;
        endings = 0;
        path = dir + "/out.zov";
    }
    void TearDown() override {
        TNux::DisarmInterruptCleanup();
        TNux::Win32::SetRunEnding(nullptr);
        TestSupport::ScratchDirTest::TearDown();
    }

    HANDLE Create() {
        return CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }

    std::string path;
};

// The routine on a thread of its own, as the system runs it.
BOOL Deliver(DWORD event) {
    struct Call {
        DWORD event;
        BOOL result;
    } call{event, FALSE};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            auto* c = static_cast<Call*>(parameter);
            c->result = TNux::Win32::OnConsoleEvent(c->event);
            return 0;
        },
        &call, 0, nullptr);
    if (thread == nullptr) {
        return FALSE;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.result;
}

TEST_F(InterruptCleanupTest, EachInterruptionRemovesTheHeldFileAndEndsTheRun) {
    for (DWORD event : {static_cast<DWORD>(CTRL_C_EVENT), static_cast<DWORD>(CTRL_BREAK_EVENT),
                        static_cast<DWORD>(CTRL_CLOSE_EVENT)}) {
        SCOPED_TRACE(event);
        endings = 0;
        HANDLE file = Create();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        TNux::ArmInterruptCleanup(file, path.c_str());
        EXPECT_EQ(Deliver(event), TRUE);
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(endedWith, 0xC000013AU);
        // Ending the process closes the handle; the file goes with it.
        CloseHandle(file);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(InterruptCleanupTest, WithoutAHeldFileNothingIsRemoved) {
    // Interruptions still end the run at once; other events go on to the system.
    const struct {
        const char* name;
        DWORD event;
        bool arm;
        bool disarm;
        bool ends;
    } cases[] = {
        {"never armed", CTRL_C_EVENT, false, false, true},
        {"Ctrl-Break, never armed", CTRL_BREAK_EVENT, false, false, true},
        {"disarmed before the close", CTRL_C_EVENT, true, true, true},
        {"console closed after the disarming", CTRL_CLOSE_EVENT, true, true, true},
        {"log-off is not an interruption", CTRL_LOGOFF_EVENT, true, false, false},
        {"shut-down is not an interruption", CTRL_SHUTDOWN_EVENT, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endings = 0;
        endedWith = 0;
        HANDLE file = Create();
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        if (c.arm) {
            TNux::ArmInterruptCleanup(file, path.c_str());
        }
        if (c.disarm) {
            TNux::DisarmInterruptCleanup();
        }
        EXPECT_EQ(Deliver(c.event), c.ends ? TRUE : FALSE);
        EXPECT_EQ(endings, c.ends ? 1 : 0);
        EXPECT_EQ(endedWith, c.ends ? 0xC000013AU : 0U);
        TNux::DisarmInterruptCleanup();
        CloseHandle(file);
        EXPECT_TRUE(fs::exists(path));
        fs::remove(path);
    }
}

TEST_F(InterruptCleanupTest, HeldEventWaitsForTheArming) {
    TNux::HoldInterrupts();
    struct Call {
        BOOL result = FALSE;
    } call;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID parameter) -> DWORD {
            static_cast<Call*>(parameter)->result = TNux::Win32::OnConsoleEvent(CTRL_C_EVENT);
            return 0;
        },
        &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The routine waits while the file is being created.
    EXPECT_EQ(WaitForSingleObject(thread, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE file = Create();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TNux::ArmInterruptCleanup(file, path.c_str());
    EXPECT_EQ(WaitForSingleObject(thread, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    EXPECT_EQ(call.result, TRUE);
    EXPECT_EQ(endings, 1);
    CloseHandle(file);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
