/*
 * Encodes a bundle of 16 texts into resource bytes and reads one text back out of such bytes. Both
 * use the same layout: a 16-bit little-endian count, then that many code units.
 */
#include "toolkit/platform/StringBundle.h"

namespace TNux {

std::string EncodeStringBundle(const TStringBundle& bundle) {
    std::string bytes;
    auto put = [&bytes](unsigned value) {
        bytes.push_back(static_cast<char>(value & 0xFF));
        bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    // An empty text still takes one unit, its zero length, so later texts keep their index.
    for (const TWideText& text : bundle) {
        put(static_cast<unsigned>(text.size()));
        for (WCHAR unit : text) {
            put(static_cast<unsigned>(unit));
        }
    }
    return bytes;
}

bool DecodeStringBundleText(const void* data, std::size_t size, int index, TWideText& text) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // An odd final byte of size is ignored.
    std::size_t units = size / 2;
    auto unit = [bytes](std::size_t at) { return static_cast<WCHAR>(bytes[2 * at] | (bytes[2 * at + 1] << 8)); };
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        if (at >= units) {
            return false;
        }
        // Skips a text: its length unit plus that many units. With index 2 and lengths 3 then 0,
        // at goes 0, 4, 5.
        at += 1 + static_cast<std::size_t>(unit(at));
    }
    if (at >= units) {
        return false;
    }
    std::size_t length = unit(at++);
    // Written as units - at, which cannot wrap, since at < units here.
    if (units - at < length) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(unit(at + i));
    }
    return true;
}

}  // namespace TNux
