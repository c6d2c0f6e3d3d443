// The resources that the resource compiler put into this program, from the same
// files in resources/ as the POSIX build: every text lands as the UTF-16 of its
// UTF-8 source, and the version resource carries what the banner needs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "toolkit/CatalogLine.h"
#include "toolkit/VersionInfo.h"
#include "toolkit/platform/Win32.h"

#include "tests/unit/TestSupport.h"

namespace {

std::wstring FromUtf8(const std::string& text) {
    int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

TEST(CompiledResources, EveryTextIsTheUtf16OfItsSource) {
    std::ifstream source(TestSupport::CatalogSourcePath(), std::ios::binary);
    ASSERT_TRUE(source) << TestSupport::CatalogSourcePath();
    HMODULE self = GetModuleHandleA(nullptr);
    int texts = 0;
    std::string line;
    while (std::getline(source, line)) {
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        TNux::TCatalogFields fields;
        if (!TNux::SplitCatalogLine(buffer.data(), fields)) {
            continue;
        }
        // The source is UTF-8, where a backslash byte is always a backslash: decoded
        // here rather than by the catalog reader, which follows the ANSI code page.
        std::string text = fields.text;
        for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
            text.replace(at, 2, "\n");
        }
        SCOPED_TRACE(fields.id);
        // A length of 0 asks for a pointer to the text in the resource itself.
        const wchar_t* stored = nullptr;
        int length = LoadStringW(self, static_cast<UINT>(fields.id), reinterpret_cast<LPWSTR>(&stored), 0);
        ASSERT_GT(length, 0);
        EXPECT_EQ(std::wstring(stored, static_cast<std::size_t>(length)), FromUtf8(text));
        ++texts;
    }
    EXPECT_EQ(texts, 24);
}

TEST(CompiledResources, VersionResourceGivesTheBanner) {
    HMODULE self = GetModuleHandleA(nullptr);
    TVersionInfo info(self);
    const VS_FIXEDFILEINFO* fixed = info.GetFixedFileInfo();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    const char* comments = info.GetStringValue("Comments");
    ASSERT_NE(comments, nullptr);
    EXPECT_STREQ(comments, "");
    EXPECT_STREQ(info.GetStringValue("OriginalFilename"), "genzov.exe");
    EXPECT_EQ(TNux::GetVersionText(self, " rel.", " beta", " debug"), "1.00 rel.1");
}

TEST(CompiledResources, TranslationIsJapaneseUnicode) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 0x04B0);
}

}  // namespace
