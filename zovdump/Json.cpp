/*
 * Turns arbitrary bytes into JSON string text: AppendJsonText escapes ASCII as JSON needs, copies
 * each sequence that Utf8SequenceLength accepts and escapes every other byte alone.
 * TJsonStringWriter passes its pieces through pending_, holding back a tail that may start a cut
 * sequence, so Begin, any number of Add calls and then End must come in that order.
 */
#include "zovdump/Json.h"

#include <cstdio>

namespace {

void AppendEscape(std::string& out, unsigned value) {
    char escape[7];
    // Seven bytes hold the backslash, the u, four hex digits and the terminator; every value
    // passed in, at most 0xDCFF, takes exactly four digits.
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

// The length of the valid UTF-8 sequence at the start of bytes, or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = at(0);
    std::size_t length = 0;
    // low and high bound the second byte only; the bytes after it must lie in 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads C0 and C1 are left out because they only start overlong forms; continuation bytes and
    // F5 upward never lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // No overlong forms, nothing past U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Appends the bytes as JSON string text, without the quotes. Unless last, stops
// before a sequence that the next bytes may complete; returns the bytes taken.
std::size_t AppendJsonText(std::string& out, std::string_view bytes, bool last) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            switch (byte) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        AppendEscape(out, byte);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            ++i;
            continue;
        }
        if (!last && bytes.size() - i < 4) {
            // A lead byte whose sequence would run past this piece stops the loop so the caller
            // keeps it: a piece ending E3 81 leaves those two bytes untaken. Bytes below C2 cannot
            // start a sequence and are escaped at once.
            std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (byte >= 0xC2 && bytes.size() - i < needed) {
                break;
            }
        }
        std::size_t length = Utf8SequenceLength(bytes.substr(i));
        if (length == 0) {
            AppendEscape(out, 0xDC00u + byte);
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return i;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    AppendJsonText(out, bytes, true);
    out += '"';
}

void TJsonStringWriter::Begin(std::string& out) {
    pending_.clear();
    out += '"';
}

void TJsonStringWriter::Add(std::string& out, std::string_view bytes) {
    pending_.append(bytes);
    pending_.erase(0, AppendJsonText(out, pending_, false));
}

void TJsonStringWriter::End(std::string& out) {
    AppendJsonText(out, pending_, true);
    pending_.clear();
    out += '"';
}
