/*
 * Tests ParseCommandLine by passing argument lists through Take, which builds an argv, captures
 * both output streams around the parse, and copies the resulting command's kind, argument, output
 * path and sources into plain strings. One table checks inputs that leave the command a Run,
 * covering the extension and length rules for the output path. The other table checks that the
 * first argument ending the run decides the command kind, and that what came before it stays in
 * the request. Every case also expects nothing printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/CommandLine.h"
#include "tests/unit/TestSupport.h"

namespace {

struct Taken {
    TCommand command;
    std::string argument;
    std::string outputPath;
    std::vector<std::string> sources;
    std::string printed;
};

// Both streams are captured around the parse, so any text ParseCommandLine writes ends up in
// printed and fails the checks that expect it empty. Stderr is collected first and stdout
// appended.
Taken Take(const std::vector<std::string>& arguments) {
    TestSupport::TArguments argv(arguments);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TCommand command = ParseCommandLine(argv.Count(), argv.Vector());
    std::string printed = testing::internal::GetCapturedStderr();
    printed += testing::internal::GetCapturedStdout();
    // The sources vector starts empty and is filled by the loop below.
    Taken taken{
        command, command.argument != nullptr ? command.argument : "<none>", command.request.outputPath, {}, printed};
    // Each const char* is copied into a std::string, so the returned value owns its text and does
    // not depend on argv, which goes out of scope when Take returns.
    for (const char* source : command.request.sources) {
        taken.sources.emplace_back(source);
    }
    return taken;
}

using Names = std::vector<std::string>;

// Worked path rules: "-oout" gains the extension and becomes "out.zov", "-Oout.bin" keeps its own,
// a trailing dot counts as an extension, and a dot only in "dir.d\" does not. A bare "-o" sets
// nothing, so the later "-ob.zov" is not a second output. 255 characters plus ".zov" make 259; at
// 256 the extension no longer fits and the path stays bare.
TEST(ParseCommandLine, RunGoesOn) {
    const struct {
        const char* what;
        Names arguments;
        std::string outputPath;
        Names sources;
    } cases[] = {
        {"no arguments", {}, "", {}},
        {"sources in order, repeats kept", {"a.txt", "b.txt", "a.txt"}, "", {"a.txt", "b.txt", "a.txt"}},
        {"empty argument is a source", {""}, "", {""}},
        {"extension appended", {"-oout"}, "out.zov", {}},
        {"extension kept", {"-Oout.bin"}, "out.bin", {}},
        {"lone trailing dot is an extension", {"/oout."}, "out.", {}},
        {"dot in a directory name only", {"-odir.d\\out"}, "dir.d\\out.zov", {}},
        {"empty -o leaves the path unset", {"-o", "-ob.zov"}, "b.zov", {}},
        {"path must be in the same argument", {"-o", "out.zov", "a.txt"}, "", {"out.zov", "a.txt"}},
        {"259 characters with the extension", {"-o" + std::string(255, 'p')}, std::string(255, 'p') + ".zov", {}},
        {"no room for the extension", {"-o" + std::string(256, 'p')}, std::string(256, 'p'), {}},
        {"259 characters", {"-o" + std::string(259, 'p')}, std::string(259, 'p'), {}},
    };
    // Every case must stay a Run, name no argument and print nothing, whatever it put into the
    // request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Taken taken = Take(c.arguments);
        EXPECT_EQ(taken.command.kind, TCommandKind::Run);
        EXPECT_EQ(taken.argument, "<none>");
        EXPECT_EQ(taken.outputPath, c.outputPath);
        EXPECT_EQ(taken.sources, c.sources);
        EXPECT_EQ(taken.printed, "");
    }
}

TEST(ParseCommandLine, FirstArgumentThatEndsTheRunDecides) {
    // The parser only says what ends the run: it prints nothing, and what it took
    // before the deciding argument stays in the request.
    const std::string tooLong(260, 'p');
    // 260 is one past the longest path RunGoesOn accepts, and the too-long path itself becomes the
    // argument. Across these cases options match with either "-" or "/" and in either letter case.
    // "-S" alone or followed by x is unknown, while "-sd"/"/SDx" dump and "-SW"/"/sw" load. Text
    // such as "%s%n" comes back unchanged as the argument.
    const struct {
        const char* what;
        Names arguments;
        TCommandKind kind;
        std::string argument;
        std::string outputPath;
        Names sources;
    } cases[] = {
        {"-h", {"-h"}, TCommandKind::Usage, "<none>", "", {}},
        {"/H", {"/H"}, TCommandKind::Usage, "<none>", "", {}},
        {"-help", {"-help", "-q"}, TCommandKind::Usage, "<none>", "", {}},
        {"-h after a source and an output",
         {"a.txt", "-oout", "-h"},
         TCommandKind::Usage,
         "<none>",
         "out.zov",
         {"a.txt"}},
        {"second output", {"-oa.zov", "-ob.zov"}, TCommandKind::SecondOutput, "<none>", "a.zov", {}},
        {"second output before an unknown option",
         {"-oa", "/ob", "-q"},
         TCommandKind::SecondOutput,
         "<none>",
         "a.zov",
         {}},
        {"unknown option after an output", {"-oa", "-q", "-ob"}, TCommandKind::UnknownOption, "-q", "a.zov", {}},
        {"dash alone", {"-"}, TCommandKind::UnknownOption, "-", "", {}},
        {"slash alone", {"/"}, TCommandKind::UnknownOption, "/", "", {}},
        {"S alone", {"-S"}, TCommandKind::UnknownOption, "-S", "", {}},
        {"S with another letter", {"-Sx"}, TCommandKind::UnknownOption, "-Sx", "", {}},
        {"unknown letter", {"-q"}, TCommandKind::UnknownOption, "-q", "", {}},
        {"percent in the option", {"-%s%n"}, TCommandKind::UnknownOption, "-%s%n", "", {}},
        {"later arguments are not taken",
         {"a.txt", "-q", "b.txt", "-x"},
         TCommandKind::UnknownOption,
         "-q",
         "",
         {"a.txt"}},
        {"path over 259 characters", {"-o" + tooLong, "-q"}, TCommandKind::OutputPathTooLong, tooLong, "", {}},
        {"dump", {"-sd", "-q"}, TCommandKind::DumpStringTable, "<none>", "", {}},
        {"dump after a source", {"missing.txt", "/SDx"}, TCommandKind::DumpStringTable, "<none>", "", {"missing.txt"}},
        {"load", {"-SW", "-sd"}, TCommandKind::LoadStringTable, "<none>", "", {}},
        {"load after an output", {"-oout", "/sw"}, TCommandKind::LoadStringTable, "<none>", "out.zov", {}},
        {"usage before a dump", {"-h", "-sd"}, TCommandKind::Usage, "<none>", "", {}},
    };
    // Each case checks the deciding kind and argument, and that the output path and sources hold
    // only what arguments before the deciding one set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Taken taken = Take(c.arguments);
        EXPECT_EQ(taken.command.kind, c.kind);
        EXPECT_EQ(taken.argument, c.argument);
        EXPECT_EQ(taken.outputPath, c.outputPath);
        EXPECT_EQ(taken.sources, c.sources);
        EXPECT_EQ(taken.printed, "");
    }
}

}  // namespace
