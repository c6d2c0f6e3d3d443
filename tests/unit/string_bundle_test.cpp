/*
 * Checks how string resources are packed into bundles of sixteen texts: which bundle and index an
 * id falls in, the bytes EncodeStringBundle writes, and how DecodeStringBundleText reads one text
 * back, including from data that is cut short or whose lengths do not fit.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "toolkit/platform/StringBundle.h"

namespace {

// WCHAR is char16_t on POSIX and wchar_t on Windows, both 16 bits wide.
TNux::TWideText Wide(std::u16string_view text) { return TNux::TWideText(text.begin(), text.end()); }

using TNux::TStringBundle;
using TNux::TWideText;

TEST(StringBundle, IdsMapToBundlesOfSixteen) {
    const struct {
        WORD id;
        WORD bundle;
        int index;
    } cases[] = {
        {0, 1, 0}, {1, 1, 1}, {15, 1, 15}, {16, 2, 0}, {100, 7, 4}, {201, 13, 9}, {605, 38, 13}, {65535, 4096, 15},
    };
    // The bundle is id / 16 + 1 and the index id % 16. For example 100 gives 6 + 1 = 7 at index 4,
    // and 65535 gives bundle 4096 at index 15.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TNux::StringBundleOf(c.id), c.bundle);
        EXPECT_EQ(TNux::StringIndexOf(c.id), c.index);
    }
}

TEST(EncodeStringBundle, LengthThenUnitsLittleEndianWithoutNul) {
    TStringBundle bundle;
    bundle[1] = Wide(u"A\u3042");
    std::string expected(2, '\0');  // text 0: empty
    // Text 1 is a 16-bit little-endian count of two units, then 'A' and U+3042 as little-endian
    // units. The literal is split so that no following character is read as another hex digit of
    // an escape, and its length is given because it holds NUL bytes.
    expected += std::string(
        "\x02\x00"
        "A\x00"
        "\x42\x30",
        6);                                 // text 1
    expected += std::string(14 * 2, '\0');  // texts 2 to 15: empty
    EXPECT_EQ(TNux::EncodeStringBundle(bundle), expected);
    // An empty bundle is sixteen zero lengths, 32 bytes.
    EXPECT_EQ(TNux::EncodeStringBundle(TStringBundle()), std::string(32, '\0'));
}

TStringBundle SampleBundle() {
    TStringBundle bundle;
    bundle[0] = Wide(u"first");
    bundle[4] = Wide(u"Zov \u3042\n");
    bundle[9] = Wide(u"pair \U0001F600");
    // 300 units need the high byte of the length, and 0xFFFF sets both bytes of every unit; index
    // 9 ends in a surrogate pair, two units.
    bundle[10] = TWideText(300, u'\xFFFF');
    bundle[15] = Wide(u"last");
    return bundle;
}

TEST(DecodeStringBundleText, RoundTripsEveryIndex) {
    TStringBundle bundle = SampleBundle();
    std::string bytes = TNux::EncodeStringBundle(bundle);
    for (int index = 0; index < TNux::kStringsPerBundle; ++index) {
        SCOPED_TRACE(index);
        // Seeded with other text, so the equality below shows the decoder replaces what was there.
        TWideText text = Wide(u"stale");
        ASSERT_TRUE(TNux::DecodeStringBundleText(bytes.data(), bytes.size(), index, text));
        EXPECT_EQ(text, bundle[static_cast<std::size_t>(index)]);
    }
    TWideText text;
    // Index 16 lies outside the bundle and is refused.
    EXPECT_FALSE(TNux::DecodeStringBundleText(bytes.data(), bytes.size(), TNux::kStringsPerBundle, text));
}

TEST(DecodeStringBundleText, TruncatedDataGivesOnlyTheTextsThatAreWhole) {
    TStringBundle bundle = SampleBundle();
    std::string bytes = TNux::EncodeStringBundle(bundle);
    // Where each text's units end, in bytes.
    std::size_t ends[TNux::kStringsPerBundle];
    std::size_t at = 0;
    for (int index = 0; index < TNux::kStringsPerBundle; ++index) {
        // Each text takes two bytes of length plus two per unit, so ends holds the running sum,
        // and the last sum must be the whole encoding.
        at += 2 * (1 + bundle[static_cast<std::size_t>(index)].size());
        ends[index] = at;
    }
    ASSERT_EQ(at, bytes.size());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        for (int index = 0; index < TNux::kStringsPerBundle; ++index) {
            TWideText text;
            // For every size short of the full data, a text decodes only when all its bytes up to
            // its end lie within the size, and the texts before it must still come out whole.
            bool whole = ends[index] <= size;
            ASSERT_EQ(TNux::DecodeStringBundleText(bytes.data(), size, index, text), whole)
                << "size " << size << ", index " << index;
            if (whole) {
                ASSERT_EQ(text, bundle[static_cast<std::size_t>(index)]);
            }
        }
    }
}

TEST(DecodeStringBundleText, LengthBeyondTheDataIsRefused) {
    // One text claiming 0xFFFF units with only two present.
    const unsigned char bytes[] = {0xFF, 0xFF, 'a', 0, 'b', 0};
    TWideText text;
    EXPECT_FALSE(TNux::DecodeStringBundleText(bytes, sizeof bytes, 0, text));
    // Index 1 fails too, because reaching it means stepping over text 0, whose length runs past
    // the data. With no data at all, even index 0 has no length to read.
    EXPECT_FALSE(TNux::DecodeStringBundleText(bytes, sizeof bytes, 1, text));
    EXPECT_FALSE(TNux::DecodeStringBundleText(bytes, 0, 0, text));
}

}  // namespace
