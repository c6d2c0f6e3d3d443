/*
 * Checks that the Win32 path helpers refuse null pointers, returning false or null and leaving the
 * buffer unchanged.
 */
#include <gtest/gtest.h>

#include "toolkit/platform/Win32.h"

namespace {

TEST(PathRenameExtensionA, RefusesNullArguments) {
    char buffer[MAX_PATH] = "out";
    // A null path or a null extension makes the rename fail without touching the buffer.
    EXPECT_FALSE(PathRenameExtensionA(nullptr, ".zov"));
    EXPECT_FALSE(PathRenameExtensionA(buffer, nullptr));
    EXPECT_STREQ(buffer, "out");
    EXPECT_EQ(PathFindExtensionA(nullptr), nullptr);
    EXPECT_EQ(PathFindFileNameA(nullptr), nullptr);
}

}  // namespace
