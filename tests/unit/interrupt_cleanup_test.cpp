// The POSIX interruption clean-up: each case runs in a child that the signal ends,
// and the parent looks at what is left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "generator/OutputStage.h"
#include "generator/PropertyMap.h"
#include "toolkit/platform/InterruptCleanup.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class InterruptCleanupTest : public TestSupport::ScratchDirTest {
protected:
    void SetUp() override {
        TestSupport::ScratchDirTest::SetUp();
        path = dir + "/out.zov";
    }

    std::string path;
};

HANDLE Create(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::_Exit(3);
    }
    return file;
}

TEST_F(InterruptCleanupTest, ArmedSignalRemovesTheHeldFileAndEndsTheRunByIt) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                HANDLE file = Create(path);
                TNux::ArmInterruptCleanup(file, path.c_str());
                raise(signalNumber);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signalNumber), "");
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(InterruptCleanupTest, WhatIsLeftAfterASignal) {
    // Each case ends its child by SIGTERM; the file is the one at the path then.
    const struct {
        const char* name;
        bool disarm;
        bool replace;
        bool removed;
    } cases[] = {
        {"armed", false, false, true},
        {"disarmed before the close", true, false, false},
        {"another file put at the path", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir + "/other") << "another run's container";
        EXPECT_EXIT(
            {
                HANDLE file = Create(path);
                TNux::ArmInterruptCleanup(file, path.c_str());
                if (c.disarm) {
                    TNux::DisarmInterruptCleanup();
                }
                if (c.replace) {
                    fs::rename(dir + "/other", path);
                }
                raise(SIGTERM);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(fs::exists(path), !c.removed);
        if (c.replace) {
            EXPECT_EQ(TestSupport::ReadAll(path), "another run's container");
        }
        fs::remove(path);
    }
}

TEST_F(InterruptCleanupTest, LinkStaysAndItsTargetGoes) {
    fs::create_directory(dir + "/real");
    fs::create_symlink("real/target.zov", path);
    EXPECT_EXIT(
        {
            HANDLE file = Create(path);
            TNux::ArmInterruptCleanup(file, path.c_str());
            raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_FALSE(fs::exists(dir + "/real/target.zov"));
}

TEST_F(InterruptCleanupTest, HeldSignalWaitsForTheArming) {
    // Between the creation (which empties an old file) and the arming, a signal
    // waits; armed, it removes the file.
    EXPECT_EXIT(
        {
            TNux::HoldInterrupts();
            raise(SIGINT);
            HANDLE file = Create(path);
            if (!fs::exists(path)) {
                std::_Exit(4);
            }
            TNux::ArmInterruptCleanup(file, path.c_str());
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_FALSE(fs::exists(path));
    // A failed creation lets the held signal end the run as it would have.
    EXPECT_EXIT(
        {
            TNux::HoldInterrupts();
            raise(SIGTERM);
            TNux::DisarmInterruptCleanup();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(InterruptCleanupTest, ThreadStartedBetweenTheGuardsNeverTakesAnInterruption) {
    // A signal that reached another thread of the run would end it while the
    // thread that creates the output holds interruptions back.
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    TNux::BlockInterruptsForThreadStart();
    sigset_t inThread;
    sigemptyset(&inThread);
    std::thread thread([&inThread] { pthread_sigmask(SIG_BLOCK, nullptr, &inThread); });
    TNux::UnblockInterruptsAfterThreadStart();
    thread.join();
    sigset_t after;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EQ(sigismember(&inThread, signalNumber), 1);
        EXPECT_EQ(sigismember(&after, signalNumber), sigismember(&before, signalNumber));
    }
}

TEST_F(InterruptCleanupTest, IgnoredSignalStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            HANDLE file = Create(path);
            TNux::ArmInterruptCleanup(file, path.c_str());
            raise(SIGHUP);
            TNux::DisarmInterruptCleanup();
            CloseHandle(file);
            std::_Exit(fs::exists(path) ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(InterruptCleanupTest, OutputStageLeavesNothingArmedBehind) {
    // A signal after the stage has finished, or has refused its output, ends the
    // run and touches no file.
    fs::create_directory(dir + "/folder");
    const struct {
        std::string output;
        bool written;
    } cases[] = {{path, true}, {dir + "/folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EXIT(
            {
                PropertyMap properties;
                properties.Set("name", "a");
                properties.Set("type", "b");
                properties.Set("vendor", "c");
                testing::internal::CaptureStdout();
                if (WriteContainerFile(c.output.c_str(), properties) != c.written) {
                    std::_Exit(6);
                }
                raise(SIGTERM);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGTERM), "");
    }
    std::string bytes = TestSupport::ReadAll(path);
    ASSERT_GE(bytes.size(), 36u);
    EXPECT_EQ(TestSupport::U32(bytes, 32), bytes.size() - 36);
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
}

}  // namespace
