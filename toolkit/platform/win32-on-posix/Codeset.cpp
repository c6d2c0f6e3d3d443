/*
 * Converts text between UTF-8, UTF-16 and the codeset of the environment's LC_CTYPE locale, and
 * tells which bytes begin multibyte characters in that codeset. The codeset name is looked up once
 * and kept. When the name folds to a UTF-8 or ASCII name, conversions use the hand-written
 * UTF-8/UTF-16 code and iconv is never opened. Other codesets go through Convert, which wraps
 * iconv and either puts '?' for a bad sequence or fails with EILSEQ. Outgoing text runs UTF-16 to
 * UTF-8 to locale; incoming text runs locale to UTF-8 to UTF-16.
 */
#include "toolkit/platform/win32-on-posix/Codeset.h"

#include "toolkit/platform/Win32.h"

#include <array>
#include <cerrno>
#include <string_view>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace TNux::Posix {

namespace {

// Starts from "UTF-8" so that a failed newlocale still gives a usable name; the empty locale name
// makes newlocale take LC_CTYPE from the environment.
std::string LocaleCodeset() {
    std::string codeset = "UTF-8";
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        // Assigning to the std::string copies the name now, before freelocale releases the locale
        // that the returned pointer may point into.
        codeset = nl_langinfo_l(CODESET, locale);
        freelocale(locale);
    }
    return codeset;
}

// Uppercases ASCII letters and drops '-' and '_', so "utf-8", "UTF_8" and "utf8" all fold to
// "UTF8", and "ANSI_X3.4-1968" folds to "ANSIX3.41968".
bool IsUtf8Name(std::string_view name) {
    std::string folded;
    for (char c : name) {
        if (c != '-' && c != '_') {
            folded.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        }
    }
    // The C and POSIX locales report plain ASCII; they count as UTF-8.
    return folded == "UTF8" || folded == "ANSIX3.41968" || folded == "ASCII" || folded == "USASCII";
}

const std::string& Codeset() {
    // Read once, on the first call; a later change of the process locale or environment is not
    // seen.
    static const std::string codeset = LocaleCodeset();
    return codeset;
}

// Converts with iconv. On an invalid or unconvertible sequence, either puts '?' for
// one input character (a whole UTF-8 sequence) and goes on, or fails with EILSEQ.
bool Convert(const char* from, const char* to, const std::string& input, std::string& output, bool substitute) {
    // iconv_open takes the target codeset first. An unknown codeset fails here with iconv_open's
    // errno, before output is cleared.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    output.clear();
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[1024];
    bool ok = true;
    // Each pass converts into the 1024-byte buffer and appends what was written. While input is
    // left it is converted; with none left, the null-input form asks for any closing shift
    // sequence, and a success with no input left ends the loop.
    while (true) {
        char* outAt = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = inLeft > 0 ? iconv(converter, &in, &inLeft, &outAt, &outLeft)
                                        : iconv(converter, nullptr, nullptr, &outAt, &outLeft);
        // Appended even when iconv fails, because it converts everything before the bad sequence
        // and writes that out first.
        output.append(buffer, static_cast<std::size_t>(outAt - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) {
                break;
            }
            continue;
        }
        // E2BIG only means the buffer filled; its bytes were just appended, so the same input
        // continues.
        if (errno == E2BIG) {
            continue;
        }
        if (!substitute) {
            ok = false;
            break;
        }
        // Skips the lead byte and its continuation bytes (10xxxxxx), so one input character gives
        // one '?'. Example: a euro sign E2 82 AC that the target lacks fails at E2; 82 and AC are
        // continuation bytes, so skip becomes 3. A truncated sequence at the end (EINVAL) is
        // handled the same way.
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
            ++skip;
        }
        in += skip;
        inLeft -= skip;
        output.push_back('?');
    }
    iconv_close(converter);
    // Set after iconv_close, so the caller sees EILSEQ whatever the last iconv call left, such as
    // EINVAL for a truncated sequence.
    if (!ok) {
        errno = EILSEQ;
    }
    return ok;
}

// Encodes one code point in one to four bytes, with no range check. Example: U+20AC gives E0|2 =
// E2, 80|02 = 82, 80|2C = AC.
void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Letters, digits, space and the punctuation that no national variant of ISO 646
// (JIS X 0201 included) gives another meaning.
bool IsInvariantText(const std::string& text) {
    for (char c : text) {
        bool invariant = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         (c != '\0' && std::string_view(" !\"%&'()*+,-./:;<=>?_").find(c) != std::string_view::npos);
        if (!invariant) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool LocaleIsUtf8() { return IsUtf8Name(Codeset()); }

bool Utf8ToUtf16(const char* bytes, std::size_t size, std::u16string& text) {
    // Cleared first. On failure, text keeps what was decoded before the bad sequence.
    text.clear();
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + size;
    while (at < end) {
        unsigned char lead = *at;
        // The number of continuation bytes comes from the lead byte: 0xxxxxxx needs 0, 110xxxxx
        // needs 1, 1110xxxx needs 2, 11110xxx needs 3. A continuation byte or F8–FF as a lead is
        // invalid.
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        // Catches a sequence cut off by the end: with two bytes left and extra 2, end - at is 2
        // and the input fails.
        if (extra < 0 || end - at <= extra) {
            errno = EILSEQ;
            return false;
        }
        // 0x3F >> extra keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((at[i] & 0xC0) != 0x80) {
                errno = EILSEQ;
                return false;
            }
            c = (c << 6) | (at[i] & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF (such as
        // those from leads F5–F7) and encoded surrogates.
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            errno = EILSEQ;
            return false;
        }
        // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
        // 0x3FF = 0x200 gives DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(c));
        }
        at += extra + 1;
    }
    return true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed by a low one forms a pair. Any other surrogate, including
        // a high one at the end, becomes U+FFFD, so this never fails.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        PutUtf8(out, c);
    }
    return out;
}

std::string Utf8ToLocale(const std::string& text) {
    // Such a text reads the same in every codeset a locale can have, so it needs
    // neither the locale, which is costly to look up, nor iconv.
    if (IsInvariantText(text) || LocaleIsUtf8()) {
        return text;
    }
    std::string converted;
    // Substitutes '?'. If the codeset cannot be opened, Convert returns before writing, and the
    // empty string is returned.
    Convert("UTF-8", Codeset().c_str(), text, converted, true);
    return converted;
}

std::string WideToLocale(const std::u16string& text) { return Utf8ToLocale(Utf16ToUtf8(text)); }

// Outside UTF-8 the conversion is strict, with no '?'; its errno is EILSEQ, or iconv_open's error
// when the codeset cannot be opened.
bool LocaleToWide(const char* bytes, std::size_t size, std::u16string& text) {
    if (LocaleIsUtf8()) {
        return Utf8ToUtf16(bytes, size, text);
    }
    std::string utf8;
    if (!Convert(Codeset().c_str(), "UTF-8", std::string(bytes, size), utf8, false)) {
        return false;
    }
    return Utf8ToUtf16(utf8.data(), utf8.size(), text);
}

}  // namespace TNux::Posix

namespace {

// Which bytes begin a character of more than one byte in the locale's codeset:
// iconv finds such a byte alone to be an incomplete character.
std::array<bool, 256> FindLeadBytes() {
    // Value-initialized to all false, so bytes below 0x80 are never lead bytes, and neither is any
    // byte when the locale is UTF-8 or iconv cannot open the codeset.
    std::array<bool, 256> leads{};
    if (TNux::Posix::LocaleIsUtf8()) {
        // No byte of a UTF-8 sequence is an ASCII byte: escapes need no care there.
        return leads;
    }
    iconv_t converter = iconv_open("UTF-16LE", TNux::Posix::Codeset().c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return leads;
    }
    // Converts each byte from 0x80 to 0xFF alone. EINVAL (incomplete sequence) marks a lead byte;
    // success or EILSEQ does not. In Shift_JIS, 0x81 alone is incomplete and so is a lead, while
    // 0xB1 converts on its own.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char input = static_cast<char>(byte);
        char* in = &input;
        std::size_t inLeft = 1;
        char output[8];
        char* out = output;
        std::size_t outLeft = sizeof output;
        // Resets the converter so that state left by the previous byte's probe does not affect
        // this one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        leads[static_cast<std::size_t>(byte)] =
            iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno == EINVAL;
    }
    iconv_close(converter);
    return leads;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE testChar) {
    // Probed once, with the locale as it is at the first call.
    static const std::array<bool, 256> leads = FindLeadBytes();
    return leads[testChar] ? TRUE : FALSE;
}
