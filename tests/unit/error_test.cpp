/*
 * Checks how the toolkit's file errors print themselves and report their codes. Each test builds
 * an error, captures what Report writes to standard output, and compares it with the catalog text
 * passed through Native. The numbered form puts the code in parentheses after the name and
 * message. The plain form prints its message alone. The last test throws by pointer and owns the
 * object through the base type, as a catch site would.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/Error.h"
#include "toolkit/Message.h"

#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::Native;

// The catalog texts are checked in the form the platform prints them (Native).
class FileErrorTest : public TestSupport::Utf8LocaleTest {
protected:
    // Report writes to standard output instead of returning text, so the call is bracketed by
    // gtest's stdout capture.
    static std::string Reported(TNux::TError& error) {
        testing::internal::CaptureStdout();
        error.Report();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(FileErrorTest, NumberedErrorReportsTheNameAndTheCode) {
    // An empty name and a null name both print nothing before the message. A name holding printf
    // conversions is printed as plain text, not read as a format.
    const struct {
        const char* name;
        DWORD code;
        std::string expected;
    } cases[] = {
        {"out.zov", 28, Native("Zov out.zovへの出力ファイルへの書き込みでエラーが起きたよ(28)\n")},
        {"dir.d\\out.zov", 5, Native("Zov dir.d\\out.zovへの出力ファイルへの書き込みでエラーが起きたよ(5)\n")},
        {"", 13, Native("Zov への出力ファイルへの書き込みでエラーが起きたよ(13)\n")},
        {nullptr, 13, Native("Zov への出力ファイルへの書き込みでエラーが起きたよ(13)\n")},
        {"100%s%n", 0, Native("Zov 100%s%nへの出力ファイルへの書き込みでエラーが起きたよ(0)\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        TNux::TFileErrorNumber error(c.name, TNux::kMessageWriteFailed, c.code);
        EXPECT_EQ(error.ErrorCode(), c.code);
        EXPECT_EQ(Reported(error), c.expected);
    }
}

TEST_F(FileErrorTest, NameIsCopiedAtConstruction) {
    std::string name = "first.zov";
    TNux::TFileErrorNumber error(name.c_str(), TNux::kMessageWriteFailed, 1);
    // The new text is longer than the old, so the string may move its buffer; the report must
    // still show first.zov.
    name.assign("changed and much longer than before");
    EXPECT_EQ(Reported(error), Native("Zov first.zovへの出力ファイルへの書き込みでエラーが起きたよ(1)\n"));
}

TEST_F(FileErrorTest, PlainErrorReportsItsMessageWithoutArguments) {
    TNux::TFileError error("ignored.zov", TNux::kMessageNoProperties);
    EXPECT_EQ(Reported(error), Native("Zov プロパティが一つもないよ\n"));
    // A message that asks for an argument it is not given is printed as it stands.
    TNux::TFileError unfitting("ignored.zov", TNux::kMessageUnknownOption);
    EXPECT_EQ(Reported(unfitting), Native("Zov %sなんてオプション知らないよ\n"));
}

TEST_F(FileErrorTest, ThrownByPointerAndCaughtAsTheBase) {
    std::string printed;
    try {
        throw new TNux::TFileErrorNumber("thrown.zov", TNux::kMessageWriteFailed, 27);
    } catch (TNux::TError* caught) {
        // Destroyed through the base: the whole object, name included, goes.
        std::unique_ptr<TNux::TError> owner(caught);
        printed = Reported(*owner);
    }
    EXPECT_EQ(printed, Native("Zov thrown.zovへの出力ファイルへの書き込みでエラーが起きたよ(27)\n"));
}

}  // namespace
