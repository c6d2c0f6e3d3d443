/*
 * Runs the program's whole run entry point in this process with argument lists that stop it early,
 * capturing standard output and standard error around each call. Each case checks the exit status,
 * the exact text printed and that standard error begins with the version banner. Only arguments
 * that end the run before a source file is opened belong here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/RunFlow.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::Native;

// Usage line that ends every message of a command that stops the run with status 1.
const std::string kUsage = Native(" 使い方は「genzov [-oOutputFile] [SourceFiles ...]」だよ\n");

std::string UnknownOption(const std::string& argument) {
    return "Zov " + argument + Native("なんてオプション知らないよ\n") + kUsage;
}

struct Ended {
    int status;
    std::string printed;  // standard output
    std::string banner;   // standard error
};

// Runs the whole run flow in this process; only for arguments that end the run
// before any source is read.
Ended RunToItsEnd(const std::vector<std::string>& arguments) {
    TestSupport::TArguments argv(arguments);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = RunGenZov(argv.Count(), argv.Vector());
    std::string banner = testing::internal::GetCapturedStderr();
    return {status, testing::internal::GetCapturedStdout(), banner};
}

using Names = std::vector<std::string>;

using RunFlowTest = TestSupport::Utf8LocaleTest;

// What the run prints for the command that ends it, and nothing of the arguments
// after the deciding one.
TEST_F(RunFlowTest, OptionsThatEndTheRun) {
    // 260 characters is one past the 259 an output path may have, so "-o" with it fails to open
    // with ERROR_FILENAME_EXCED_RANGE, and the "-q" after it is never looked at.
    const std::string tooLong(260, 'p');
    const struct {
        const char* what;
        Names arguments;
        std::string printed;
    } cases[] = {
        {"-h", {"-h"}, kUsage},
        {"/H", {"/H"}, kUsage},
        {"-help", {"-help", "-q"}, kUsage},
        {"second output", {"-oa.zov", "-ob.zov"}, Native("Zov 出力ファイル指定は一つだけなよ\n") + kUsage},
        {"dash alone", {"-"}, UnknownOption("-")},
        {"slash alone", {"/"}, UnknownOption("/")},
        {"S alone", {"-S"}, UnknownOption("-S")},
        {"S with another letter", {"-Sx"}, UnknownOption("-Sx")},
        {"unknown letter", {"-q"}, UnknownOption("-q")},
        {"percent in the option", {"-%s%n"}, UnknownOption("-%s%n")},
        {"later arguments are not taken", {"a.txt", "-q", "b.txt", "-x"}, UnknownOption("-q")},
        {"path over 259 characters",
         {"-o" + tooLong, "-q"},
         TestSupport::CannotOpenMessage(tooLong, static_cast<int>(ERROR_FILENAME_EXCED_RANGE))},
    };
    // Parsing stops at the first argument that decides the run: in the fourth-from-last case
    // "a.txt" is not read, the message names "-q" and nothing is said of "-x".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ended ended = RunToItsEnd(c.arguments);
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.printed, c.printed);
        EXPECT_EQ(ended.banner.rfind("Gen Zov ver.", 0), 0u);
    }
}

TEST_F(RunFlowTest, DumpCommandEndsTheRunWithItsResult) {
    // The dump command is matched in any case, after '-' or '/', and with trailing letters as in
    // "/SDx". A source name before it is not opened, and the dump of the run's own table is 24
    // lines, beginning with text 100 of type 6.
    for (const Names& arguments : {Names{"-sd", "-q"}, Names{"missing.txt", "/SDx"}}) {
        SCOPED_TRACE(arguments[0]);
        Ended ended = RunToItsEnd(arguments);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.printed.rfind("0011\t6\t100\t", 0), 0u);
        EXPECT_EQ(ended.printed.find("-q"), std::string::npos);
        EXPECT_EQ(std::count(ended.printed.begin(), ended.printed.end(), '\n'), 24);
    }
}

}  // namespace
