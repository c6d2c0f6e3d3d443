/*
 * Tests the TNux path helpers, which accept both '/' and '\\' as separators. FindExtension and
 * FindFileName return pointers into the given string. RenameExtension edits the buffer in place
 * and refuses results longer than 259 characters, leaving the buffer as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/platform/PathNames.h"
#include "toolkit/platform/Win32.h"

namespace {

TEST(FindExtension, FindsTheLastDotOfTheLastComponent) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"file.txt", ".txt"},
        {"a.b.c", ".c"},
        {"out.", "."},
        {"out", ""},
        {"dir.d/file", ""},
        {"dir.d\\file", ""},
        {"a/b.c/d.e", ".e"},
        {"a\\b.c\\d.e", ".e"},
        {"dir.d\\out.zov", ".zov"},
        {"dir/", ""},
        {"", ""},
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const char* found = TNux::FindExtension(c.path);
        // With no extension, the result points at the terminating NUL, never at null.
        ASSERT_NE(found, nullptr);
        // The result points into the path: at the dot, or at the terminating NUL.
        EXPECT_GE(found, c.path);
        EXPECT_LE(found, c.path + std::strlen(c.path));
        EXPECT_STREQ(found, c.extension);
    }
}

TEST(FindFileName, FindsTheLastComponent) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b/c.txt", "c.txt"}, {"a\\b\\c", "c"}, {"a\\b/c", "c"}, {"c", "c"},    {"/usr/bin/genzov", "genzov"},
        {"dir/", "dir/"},       {"a/b/", "b/"},   {"/", "/"},      {"a//b", "b"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const char* found = TNux::FindFileName(c.path);
        ASSERT_NE(found, nullptr);
        EXPECT_GE(found, c.path);
        EXPECT_STREQ(found, c.name);
    }
}

TEST(RenameExtension, ReplacesOrAppendsTheExtension) {
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"out", ".zov", "out.zov"},
        {"out.txt", ".zov", "out.zov"},
        {"out.", ".zov", "out.zov"},
        {"a.b.c", ".rc", "a.b.rc"},
        {"dir.d\\out", ".zov", "dir.d\\out.zov"},
        {"dir.d/out", ".zov", "dir.d/out.zov"},
        {"/usr/bin/genzov", ".rc", "/usr/bin/genzov.rc"},
        {"name.exe", "", "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[MAX_PATH];
        std::strcpy(buffer, c.path);
        EXPECT_TRUE(TNux::RenameExtension(buffer, c.extension));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(RenameExtension, RefusesAResultLongerThan259Characters) {
    const struct {
        std::string path;
        bool fits;
    } cases[] = {
        {std::string(255, 'p'), true},                // 259 characters with ".zov"
        {std::string(256, 'p'), false},               // 260
        {std::string(250, 'p') + ".abcdefgh", true},  // the old extension makes room
        {std::string(256, 'p') + ".x", false},        // the kept part alone leaves no room
        {std::string(200, 'd') + "/" + std::string(58, 'f'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        char buffer[MAX_PATH];
        std::strcpy(buffer, c.path.c_str());
        EXPECT_EQ(TNux::RenameExtension(buffer, ".zov"), c.fits);
        if (c.fits) {
            // The new length is the kept part's length plus the four characters of ".zov".
            EXPECT_EQ(std::strlen(buffer), c.path.size() - std::strlen(TNux::FindExtension(c.path.c_str())) + 4);
        } else {
            // A refused rename leaves the buffer exactly as it was.
            EXPECT_EQ(std::string(buffer), c.path);
        }
    }
}

}  // namespace
