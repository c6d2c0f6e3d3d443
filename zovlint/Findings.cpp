/*
 * Turns findings into text: one line per finding in a gcc-style, MSVC-style or JSON layout. It
 * also provides the quoting that keeps message text on one line of UTF-8. Callers use AppendQuoted
 * when they build messages. For file names in JSON it is called with backslashes kept, and
 * AppendJsonString then adds JSON's own escaping on top.
 */
#include "zovlint/Findings.h"

#include <cstdio>

#include "zovlint/Codesets.h"

namespace {

void AppendNumber(std::size_t number, std::string& out) { out += std::to_string(number); }

void AppendHexByte(unsigned char c, const char* prefix, std::string& out) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", prefix, static_cast<unsigned>(c));
    out += hex;
}

// A JSON string of UTF-8 text.
void AppendJsonString(std::string_view text, std::string& out) {
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Only quote, backslash and bytes below 0x20 are escaped. Bytes of 0x80 and above pass
        // through, so the result is valid JSON only when text is valid UTF-8.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            AppendHexByte(byte, "\\u00", out);
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

void AppendQuoted(std::string_view text, std::string& out, bool keepBackslash) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = ValidUtf8Length(text, at);
        if (byte == '\\' && !keepBackslash) {
            out += "\\\\";
        } else if (length == 0 || byte < 0x20 || byte == 0x7F || text.substr(at, 3) == "\xEF\xBB\xBF") {
            AppendHexByte(byte, "\\x", out);
            length = 1;
        } else {
            out.append(text.data() + at, length);
        }
        at += length == 0 ? 1 : length;
    }
}

void AppendFinding(const TFinding& finding, TFormat format, std::string& out) {
    const char* severity = SeverityName(finding.severity);
    const char* check = InfoOf(finding.check).name;
    // The formats differ only in layout. A finding with a null file concerns the whole set of
    // sources, and it carries the tool name or JSON nulls in place of a position.
    switch (format) {
        case TFormat::kGcc:
            if (finding.file == nullptr) {
                out += "zovlint";
            } else {
                out += finding.file;
                out += ':';
                AppendNumber(finding.line, out);
                out += ':';
                AppendNumber(finding.column, out);
            }
            out.append(": ").append(severity).append(": ").append(finding.message);
            out.append(" [").append(check).append("]\n");
            return;
        case TFormat::kMsvc:
            if (finding.file == nullptr) {
                out += "zovlint :";
            } else {
                out += finding.file;
                out += '(';
                AppendNumber(finding.line, out);
                out += ',';
                AppendNumber(finding.column, out);
                out += "):";
            }
            out.append(" ").append(severity).append(" ").append(check).append(": ").append(finding.message);
            out += '\n';
            return;
        case TFormat::kJson:
            out += "{\"file\":";
            if (finding.file == nullptr) {
                out += "null,\"line\":null,\"column\":null";
            } else {
                std::string name;
                // The name is quoted with backslashes kept, so JSON escaping then doubles each
                // backslash exactly once: a name dir\a.zov appears in the JSON as "dir\\a.zov".
                AppendQuoted(finding.file, name, true);
                AppendJsonString(name, out);
                out += ",\"line\":";
                AppendNumber(finding.line, out);
                out += ",\"column\":";
                AppendNumber(finding.column, out);
            }
            out.append(",\"severity\":\"").append(severity).append("\",\"check\":\"").append(check);
            out += "\",\"message\":";
            AppendJsonString(finding.message, out);
            out += "}\n";
            return;
    }
}
