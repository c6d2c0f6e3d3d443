/*
 * Checks how GetVersionText builds a version text from a module's version resource, and how
 * TVersionInfo reads that resource. The first tests read the running test program's own resource.
 * VersionTextTest writes a scratch program file whose appended resource image holds a version
 * resource built field by field, and opens it as a TPosixModule. The text is made of the product
 * number, then the release text with the file number, then the beta text with its number, then the
 * debug text. It stays empty unless the string table holds a Comments entry.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "toolkit/VersionInfo.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"
#include "toolkit/platform/win32-on-posix/VersionResource.h"

#include "tests/unit/TestSupport.h"

namespace {

TEST(GetVersionText, OfTheProgramItself) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    // Product halves 0x00010000 and 0 give "1", a dot, "0", then "0" with no separator, so "1.00".
    // A null release text drops the whole release part, and a null module gives the empty text.
    EXPECT_EQ(TNux::GetVersionText(self, " rel.", " beta", " debug"), "1.00 rel.1");
    EXPECT_EQ(TNux::GetVersionText(self, nullptr, " beta", " debug"), "1.00");
    EXPECT_EQ(TNux::GetVersionText(nullptr, " rel.", " beta", " debug"), "");
}

TEST(TVersionInfo, ReadsTheProgramsVersionResource) {
    TVersionInfo info(GetModuleHandleA(nullptr));
    const VS_FIXEDFILEINFO* fixed = info.GetFixedFileInfo();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, TNux::Posix::kFixedFileInfoSignature);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);

    const char* comments = info.GetStringValue("Comments");
    ASSERT_NE(comments, nullptr);
    EXPECT_STREQ(comments, "");
    const char* version = info.GetStringValue("FileVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "1, 0, 0, 0");
    // An entry that is present with empty text comes back as "", not null; only a missing entry
    // gives null.
    EXPECT_EQ(info.GetStringValue("NoSuchEntry"), nullptr);
}

TEST(TVersionInfo, NoModuleGivesNoBlock) {
    TVersionInfo info(nullptr);
    EXPECT_EQ(info.GetFixedFileInfo(), nullptr);
    EXPECT_EQ(info.GetStringValue("Comments"), nullptr);
}

class VersionTextTest : public TestSupport::ScratchDirTest {
protected:
    // A program file whose appended resources hold only this version resource.
    std::string WriteProgram(const TNux::Posix::TVersionResource& version) {
        TNux::Posix::TResourceImage image;
        image.Set(16, 1, 0x0411, version.Serialize());
        std::string path = dir + "/program";
        std::ofstream(path, std::ios::binary) << TestSupport::WithAppendedImage("code", image.Serialize());
        return path;
    }
};

TEST_F(VersionTextTest, BuiltFromTheFixedPartOnceCommentsIsPresent) {
    // Traced through "all marks": 0x00010002 and 0x00030004 give "1", ".", "2" and then "3", so
    // "1.23". The file high word 5 follows " rel.", the product low word 4 follows " beta", and
    // VS_FF_DEBUG adds " debug". A zero product low word drops the beta part, and the debug flag
    // counts even under mask 0.
    const struct {
        const char* what;
        DWORD productMS, productLS, fileMS, flags, mask;
        const char* commentsTable;  // null: no Comments entry
        const char* release;
        const char* beta;
        const char* debug;
        const char* expected;
    } cases[] = {
        {"all marks", 0x00010002, 0x00030004, 0x00050000, VS_FF_DEBUG, 0x3F, "041104b0", " rel.", " beta", " debug",
         "1.23 rel.5 beta4 debug"},
        {"no separator before the third number", 0x0001000A, 0x00050000, 0x00010000, 0, 0x3F, "041104b0", " rel.",
         " beta", " debug", "1.105 rel.1"},
        {"no beta or debug texts", 0x00010002, 0x00030004, 0x00050000, VS_FF_DEBUG, 0x3F, "041104b0", " rel.", nullptr,
         nullptr, "1.23 rel.5"},
        {"no release text", 0x00010002, 0x00030004, 0x00050000, VS_FF_DEBUG, 0x3F, "041104b0", nullptr, " beta",
         " debug", "1.23"},
        {"debug flag outside the mask still counts", 0x00020000, 0, 0x00030000, VS_FF_DEBUG, 0, "041104b0", "-", "b",
         "d", "2.00-3d"},
        {"largest numbers", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0, 0x3F, "041104b0", " rel.", " beta", "",
         "65535.6553565535 rel.65535 beta65535"},
        {"no Comments entry", 0x00010000, 0, 0x00010000, 0, 0x3F, nullptr, " rel.", " beta", " debug", ""},
        {"Comments in another table", 0x00010000, 0, 0x00010000, 0, 0x3F, "040904b0", " rel.", " beta", " debug", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TNux::Posix::TVersionResource version;
        version.fixed.dwSignature = TNux::Posix::kFixedFileInfoSignature;
        version.fixed.dwProductVersionMS = c.productMS;
        version.fixed.dwProductVersionLS = c.productLS;
        version.fixed.dwFileVersionMS = c.fileMS;
        version.fixed.dwFileFlags = c.flags;
        version.fixed.dwFileFlagsMask = c.mask;
        // ProductName keeps the 041104b0 table present in every case, so the empty results come
        // only from a missing Comments entry or one filed under another table.
        version.values.emplace_back("\\StringFileInfo\\041104b0\\ProductName", "Gen Zov");
        if (c.commentsTable != nullptr) {
            version.values.emplace_back(std::string("\\StringFileInfo\\") + c.commentsTable + "\\Comments", "");
        }
        TPosixModule module(WriteProgram(version));
        EXPECT_EQ(TNux::GetVersionText(&module, c.release, c.beta, c.debug), c.expected);
    }
}

TEST_F(VersionTextTest, LongSuffixTextsAreCut) {
    TNux::Posix::TVersionResource version;
    version.fixed.dwSignature = TNux::Posix::kFixedFileInfoSignature;
    version.fixed.dwProductVersionMS = 0x00010002;
    version.fixed.dwProductVersionLS = 0x00030004;
    version.fixed.dwFileVersionMS = 0x00050000;
    version.fixed.dwFileFlags = VS_FF_DEBUG;
    version.values.emplace_back("\\StringFileInfo\\041104b0\\Comments", "");
    TPosixModule module(WriteProgram(version));
    const std::string beta(300, 'b');
    const std::string release(1100, 'r');
    // The release part (number, beta text and number, debug text) stops at 255
    // characters; the whole text at 1023.
    EXPECT_EQ(TNux::GetVersionText(&module, " rel.", beta.c_str(), " debug"), "1.23 rel.5" + beta.substr(0, 254));
    EXPECT_EQ(TNux::GetVersionText(&module, release.c_str(), " beta", " debug"), ("1.23" + release).substr(0, 1023));
}

TEST_F(VersionTextTest, FilesWithoutAVersionResourceGiveTheEmptyText) {
    std::string plain = dir + "/plain";
    std::ofstream(plain, std::ios::binary) << "no resources here";
    // A file with no appended resources, a missing file and an empty path all open as modules
    // without a version resource.
    for (const std::string& path : {plain, dir + "/missing", std::string()}) {
        SCOPED_TRACE(path);
        TPosixModule module(path);
        EXPECT_EQ(TNux::GetVersionText(&module, " rel.", " beta", " debug"), "");
    }
}

}  // namespace
