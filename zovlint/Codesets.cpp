/*
 * Finds where a text stops being valid in a chosen codeset, and maps codeset names to TCodeset
 * values. FindInvalid walks the text with one length function per multi-byte codeset. Each
 * function returns the length of the sequence at an offset, or 0 when none is valid there, and the
 * first 0 ends the walk. ASCII is judged inline, and Latin-1 and kNone accept every byte.
 * FindCodeset normalises a name before looking it up in a fixed table.
 */
#include "zovlint/Codesets.h"

#include <string>

namespace {

// An inclusive range test on one byte, used for every lead-byte and trail-byte rule below.
bool In(unsigned char c, unsigned low, unsigned high) { return c >= low && c <= high; }

// The length of the valid UTF-8 sequence at text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(at);
    std::size_t left = text.size() - at;
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Lead bytes
    // 0x80..0xC1 and 0xF5..0xFF reach the final else and give 0.
    if (In(c, 0xC2, 0xDF)) {
        length = 2;
    } else if (In(c, 0xE0, 0xEF)) {
        length = 3;
        // The first trail byte gets a narrower range for some lead bytes. After 0xE0 it must be at
        // least 0xA0, which rejects overlong three-byte forms, and after 0xED it must be at most
        // 0x9F, which rejects the surrogate code points.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (In(c, 0xF0, 0xF4)) {
        length = 4;
        // In the same way, 0xF0 needs at least 0x90 so there is no overlong four-byte form, and
        // 0xF4 allows at most 0x8F so nothing above U+10FFFF passes.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid. left is tested before any trail
    // byte is read.
    if (left < length || !In(byte(at + 1), low, high)) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!In(byte(at + i), 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

// Single bytes are ASCII and the range 0xA1..0xDF. A lead byte in 0x81..0x9F or 0xE0..0xFC needs
// one trail byte in 0x40..0x7E or 0x80..0xFC, so a lead byte at the very end gives 0.
std::size_t Cp932Length(std::string_view text, std::size_t at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80 || In(c, 0xA1, 0xDF)) {
        return 1;
    }
    if (!In(c, 0x81, 0x9F) && !In(c, 0xE0, 0xFC)) {
        return 0;
    }
    if (at + 1 >= text.size()) {
        return 0;
    }
    auto t = static_cast<unsigned char>(text[at + 1]);
    return In(t, 0x40, 0x7E) || In(t, 0x80, 0xFC) ? 2 : 0;
}

// 0x8E starts a two-byte form with a trail in 0xA1..0xDF, 0x8F starts a three-byte form, and
// 0xA1..0xFE starts a two-byte form. A sequence cut off by the end of the text gives 0.
std::size_t EucJpLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char c = byte(at);
    std::size_t left = text.size() - at;
    if (c < 0x80) {
        return 1;
    }
    if (c == 0x8E) {
        return left >= 2 && In(byte(at + 1), 0xA1, 0xDF) ? 2 : 0;
    }
    if (c == 0x8F) {
        return left >= 3 && In(byte(at + 1), 0xA1, 0xFE) && In(byte(at + 2), 0xA1, 0xFE) ? 3 : 0;
    }
    if (In(c, 0xA1, 0xFE)) {
        return left >= 2 && In(byte(at + 1), 0xA1, 0xFE) ? 2 : 0;
    }
    return 0;
}

}  // namespace

bool FindCodeset(std::string_view name, TCodeset& codeset) {
    std::string plain;
    // Dashes and underscores are dropped and ASCII lower case is raised, so 'utf-8', 'UTF_8' and
    // 'Utf8' all become 'UTF8'.
    for (char c : name) {
        if (c == '-' || c == '_') {
            continue;
        }
        plain += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    struct TName {
        const char* name;
        TCodeset codeset;
    };
    // Several spellings map to one codeset. An unmatched name returns false and leaves codeset
    // untouched.
    static const TName kNames[] = {
        {"UTF8", TCodeset::kUtf8},       {"ASCII", TCodeset::kAscii},   {"USASCII", TCodeset::kAscii},
        {"ISO88591", TCodeset::kLatin1}, {"LATIN1", TCodeset::kLatin1}, {"CP932", TCodeset::kCp932},
        {"SHIFTJIS", TCodeset::kCp932},  {"SJIS", TCodeset::kCp932},    {"WINDOWS31J", TCodeset::kCp932},
        {"EUCJP", TCodeset::kEucJp},
    };
    for (const TName& known : kNames) {
        if (plain == known.name) {
            codeset = known.codeset;
            return true;
        }
    }
    return false;
}

std::size_t FindInvalid(std::string_view text, TCodeset codeset) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        switch (codeset) {
            // Latin-1 gives every byte a meaning and kNone asks for no check, so the whole text
            // passes at once.
            case TCodeset::kNone:
            case TCodeset::kLatin1:
                return text.size();
            case TCodeset::kAscii:
                length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : 0;
                break;
            case TCodeset::kUtf8:
                length = Utf8Length(text, at);
                break;
            case TCodeset::kCp932:
                length = Cp932Length(text, at);
                break;
            case TCodeset::kEucJp:
                length = EucJpLength(text, at);
                break;
        }
        // Example in UTF-8: for 'a' followed by a lone 0xC3, 'a' has length 1, then 0xC3 lacks its
        // trail byte, so 1 is returned.
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return text.size();
}

// Used for quoting in messages.
std::size_t ValidUtf8Length(std::string_view text, std::size_t at) { return Utf8Length(text, at); }
