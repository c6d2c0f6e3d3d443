// The POSIX interruption clean-up: each case runs in a child that the signal ends,
// and the parent looks at what is left.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    // The cases are about a run started with the default actions, as a program
    // usually is. A test program started in the background by a non-interactive
    // shell inherits SIGINT ignored, and the clean-up rightly keeps an ignored
    // signal ignored; so the children start from the defaults, and the runner's own
    // actions come back afterwards.
    void SetUp() override {
        TestSupport::ScratchDirTest::SetUp();
        path = dir + "/out.zov";
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            sigemptyset(&defaults.sa_mask);
            sigaction(kSignals[i], &defaults, &inherited[i]);
        }
    }

    void TearDown() override {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], &inherited[i], nullptr);
        }
        TestSupport::ScratchDirTest::TearDown();
    }

    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> inherited{};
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

TEST_F(InterruptCleanupTest, LinksAreFollowedToTheFileWritten) {
    // The output named relative to the working folder, through a chain of links
    // both relative and absolute: every link stays, the file at the end goes.
    fs::create_directories(dir + "/a/b");
    fs::create_directory(dir + "/c");
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;
        std::string written;
    } cases[] = {
        {"plain relative path", {}, "out.zov"},
        {"relative link into a folder", {{"out.zov", "a/b/one.zov"}}, "a/b/one.zov"},
        {"link to a link beside it, then up", {{"out.zov", "a/first"}, {"a/first", "../c/two.zov"}}, "c/two.zov"},
        {"absolute link", {{"out.zov", dir + "/c/three.zov"}}, "c/three.zov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& link : c.links) {
            fs::create_symlink(link.second, dir + "/" + link.first);
        }
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0) {
                    std::_Exit(3);
                }
                HANDLE file = Create("out.zov");
                TNux::ArmInterruptCleanup(file, "out.zov");
                raise(SIGTERM);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_FALSE(fs::exists(dir + "/" + c.written));
        for (const auto& link : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir + "/" + link.first));
            fs::remove(dir + "/" + link.first);
        }
    }
}

TEST_F(InterruptCleanupTest, ArmedAgainRemovesOnlyTheNewFile) {
    // A disarmed clean-up armed again for another file: the first file is finished
    // and stays.
    std::string second = dir + "/second.zov";
    EXPECT_EXIT(
        {
            HANDLE first = Create(path);
            TNux::ArmInterruptCleanup(first, path.c_str());
            TNux::DisarmInterruptCleanup();
            CloseHandle(first);
            HANDLE file = Create(second);
            TNux::ArmInterruptCleanup(file, second.c_str());
            raise(SIGHUP);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "");
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(second));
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
    // Ignored as nohup ignores it, or with flags the system disregards for SIG_IGN;
    // sent while armed, held back, and after the disarming.
    for (int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
        for (int flags : {0, SA_SIGINFO}) {
            SCOPED_TRACE(std::to_string(signalNumber) + (flags != 0 ? " with SA_SIGINFO" : ""));
            EXPECT_EXIT(
                {
                    struct sigaction ignore {};
                    ignore.sa_handler = SIG_IGN;
                    ignore.sa_flags = flags;
                    sigemptyset(&ignore.sa_mask);
                    sigaction(signalNumber, &ignore, nullptr);
                    TNux::HoldInterrupts();
                    raise(signalNumber);
                    HANDLE file = Create(path);
                    TNux::ArmInterruptCleanup(file, path.c_str());
                    raise(signalNumber);
                    TNux::DisarmInterruptCleanup();
                    raise(signalNumber);
                    CloseHandle(file);
                    std::_Exit(fs::exists(path) ? 0 : 5);
                },
                ::testing::ExitedWithCode(0), "");
            fs::remove(path);
        }
    }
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
