/*
 * Renders what zovdump shows of a container: the check line, the info table and the head of the
 * JSON object come from a parsed TContainer and its verdict, while two visitors receive a sound
 * container's properties in pieces during the reader's second pass. The visitors gather text in
 * text_ and hand it to TViewOutput once it reaches kFlushSize and again in Finish, so memory stays
 * near one flush plus one held line. TSourceLineView keeps key and value only up to one byte past
 * the line limit, while TTextSummary tracks the whole text, and reports properties it cannot write
 * to TFindingSink. TJsonPropertyView writes each property as a [key,value] array, and its Finish
 * closes what AppendJson leaves open.
 */
#include "zovdump/Views.h"

#include <cstdarg>
#include <cstdio>

#include "format/ContainerFormat.h"
#include "zovdump/Json.h"
#include "zovdump/SourceLine.h"

namespace {

using ZovReader::TContainer;
using ZovReader::TFault;

// The GCC/Clang format attribute lets the compiler check the arguments against the printf format
// string.
void AppendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormatted(std::string& out, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    out += text;
}

// Gives %llu its exact type, since std::uint64_t need not be unsigned long long.
unsigned long long Ull(std::uint64_t value) { return static_cast<unsigned long long>(value); }

// Two lowercase hex digits per byte, so the text is twice kDigestSize characters long.
std::string DigestHex(const unsigned char* digest) {
    std::string hex;
    for (std::size_t i = 0; i < ZovFormat::kDigestSize; ++i) {
        AppendFormatted(hex, "%02x", digest[i]);
    }
    return hex;
}

// A zero compressed length gives 0.0 instead of a division by zero; 1000 bytes uncompressed over
// 250 compressed gives 4.0.
double Ratio(const TContainer& container) {
    return container.compressedLength == 0
               ? 0.0
               : static_cast<double>(container.uncompressedLength) / container.compressedLength;
}

void AppendField(std::string& out, std::uint64_t offset, const char* field, const std::string& value) {
    // The offset is right-aligned in 8 columns and the field name padded to 20, matching the
    // heading row AppendInfo writes.
    AppendFormatted(out, "  %8llu  %-20s %s\n", Ull(offset), field, value.c_str());
}

void AppendUnplacedField(std::string& out, const char* field, const std::string& value) {
    // Leaves the offset column blank for values that have no place in the file, such as the ratio.
    AppendFormatted(out, "  %8s  %-20s %s\n", "", field, value.c_str());
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

std::string EscapeForMessage(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes, bytes from 0x7F up and the backslash itself become \xHH, so every
        // backslash in the message starts an escape: "a\tb" becomes "a\x09b".
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            AppendFormatted(text, "\\x%02X", byte);
        } else {
            text += c;
        }
    }
    return text;
}

namespace {

// Streamed text goes out in pieces of about this size.
constexpr std::size_t kFlushSize = 1 << 16;

// Writes only once the buffer reaches kFlushSize, so output goes out in large pieces rather than
// one per property.
void FlushIfLong(std::string& text, TViewOutput& output) {
    if (text.size() >= kFlushSize) {
        output.Write(text);
        text.clear();
    }
}

// Keeps bytes up to one past the longest source line: enough to write any line.
void Hold(std::string& held, std::string_view bytes) {
    // Tops held up to kSourceLineLimit + 1 (1024) bytes and then takes nothing more: with 1000
    // held, a 100-byte piece adds 24.
    if (held.size() <= kSourceLineLimit) {
        held.append(bytes.substr(0, kSourceLineLimit + 1 - held.size()));
    }
}

}  // namespace

void TSourceLineView::KeyPiece(std::string_view bytes) {
    // The summary sees every byte while the held copy stops at 1024, which is enough to tell a
    // whole key from a cut one.
    keySummary_.Add(bytes);
    Hold(key_, bytes);
}

void TSourceLineView::ValuePiece(std::string_view bytes) {
    valueSummary_.Add(bytes);
    Hold(value_, bytes);
}

void TSourceLineView::RecordEnd() {
    // first_ stays true while properties are skipped, so the empty line goes before the first line
    // actually written, keeping a mark that opens the key off the start of the source.
    if (first_ && NeedsLeadingEmptyLine(key_)) {
        text_ += '\n';
    }
    // The held strings are whole only when both lengths are within the limit; otherwise the
    // summaries alone decide, and for such lengths the length test guarantees at least kTooLong.
    bool held = keySummary_.length <= kSourceLineLimit && valueSummary_.length <= kSourceLineLimit;
    TLineProblem problem =
        held ? AppendSourceLine(text_, key_, value_) : PropertyLineProblem(keySummary_, valueSummary_);
    if (problem != TLineProblem::kNone) {
        // keyWhole is true when the held key has every byte, so the message can mark a cut key.
        findings_.Found(TLineFinding{key_, keySummary_.length == key_.size(), problem});
        // Once cleared, Finish returns false and main exits with status 1.
        all_ = false;
    } else {
        first_ = false;
    }
    // Each record starts from empty strings and summaries.
    key_.clear();
    value_.clear();
    keySummary_ = TTextSummary();
    valueSummary_ = TTextSummary();
    FlushIfLong(text_, output_);
}

bool TSourceLineView::Finish() {
    output_.Write(text_);
    text_.clear();
    return all_;
}

void TJsonPropertyView::StartRecord() {
    // inRecord_ lets both KeyPiece and KeyEnd call this while opening only one "[" per record, so
    // a key with no pieces still gets its record; records after the first are preceded by a comma.
    if (!inRecord_) {
        inRecord_ = true;
        text_ += first_ ? "[" : ",[";
        first_ = false;
        writer_.Begin(text_);
    }
}

void TJsonPropertyView::KeyPiece(std::string_view bytes) {
    StartRecord();
    writer_.Add(text_, bytes);
    FlushIfLong(text_, output_);
}

void TJsonPropertyView::KeyEnd() {
    StartRecord();
    // Closes the key string and opens the value string, so the value is begun even if no
    // ValuePiece follows.
    writer_.End(text_);
    text_ += ',';
    writer_.Begin(text_);
}

void TJsonPropertyView::ValuePiece(std::string_view bytes) {
    writer_.Add(text_, bytes);
    FlushIfLong(text_, output_);
}

void TJsonPropertyView::RecordEnd() {
    // Closes the value string and the pair, and lets the next KeyPiece or KeyEnd open a new
    // record.
    writer_.End(text_);
    text_ += ']';
    inRecord_ = false;
    FlushIfLong(text_, output_);
}

void TJsonPropertyView::Finish() {
    // Closes the properties array and the file object that AppendJson left open.
    text_ += "]}\n";
    output_.Write(text_);
    text_.clear();
}

std::string DisplayName(std::string_view name) {
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Any byte below 0x20 or equal to 0x7F makes the whole name a JSON string; bytes from 0x80
        // up pass as they are.
        if (byte < 0x20 || byte == 0x7F) {
            std::string quoted;
            AppendJsonString(quoted, name);
            return quoted;
        }
    }
    return std::string(name);
}

void AppendCheckLine(const char* name, const TContainer& container, bool sound, const TFault& fault, std::string& out) {
    // A sound file shows its counts; any other shows only the fault's text after the name.
    if (sound) {
        AppendFormatted(out, "%s: OK (%llu properties, %lu bytes, %lu compressed)\n", DisplayName(name).c_str(),
                        Ull(container.propertyCount), static_cast<unsigned long>(container.uncompressedLength),
                        static_cast<unsigned long>(container.compressedLength));
    } else {
        out.append(DisplayName(name)).append(": ").append(fault.text).push_back('\n');
    }
}

void AppendUnreadableCheckLine(const char* name, std::string& out) {
    out.append(DisplayName(name)).append(": cannot read\n");
}

void AppendInfo(const char* name, const TContainer& container, bool sound, const TFault& fault, std::string& out) {
    out.append(DisplayName(name)).append(":\n");
    AppendFormatted(out, "  %8s  %-20s %s\n", "offset", "field", "value");
    // hasHeader and hasZovFields limit the table to what the reader got to, so a file cut short
    // still shows its leading fields.
    if (container.hasHeader) {
        AppendField(out, 0, "identification", "\"" + std::string(ZovFormat::kIdentification) + "\"");
        AppendField(out, ZovFormat::kHeaderLengthOffset, "header length", Number(container.headerLength));
    }
    for (const ZovReader::TChunk& chunk : container.chunks) {
        AppendField(out, chunk.offset, "chunk", ZovReader::TagText(chunk.tag));
        AppendField(out, chunk.offset + ZovFormat::kChunkCheckWordOffset, "check word", Hex32(chunk.checkWord));
        AppendField(out, chunk.offset + ZovFormat::kChunkBodyLengthOffset, "body length", Number(chunk.bodyLength));
        if (chunk.tag == ZovFormat::kZovTag && container.hasZovFields) {
            // The ZOV field offsets are counted from the body, which starts kChunkFrameSize bytes
            // after the chunk's own offset.
            std::uint64_t body = chunk.offset + ZovFormat::kChunkFrameSize;
            AppendField(out, body + ZovFormat::kZovCompressedLengthOffset, "compressed length",
                        Number(container.compressedLength));
            AppendField(out, body + ZovFormat::kZovReservedOffset, "reserved", Hex32(container.reserved));
            AppendField(out, body + ZovFormat::kZovDigestOffset, "MD5", DigestHex(container.digest));
            AppendField(out, body + ZovFormat::kZovUncompressedLengthOffset, "uncompressed length",
                        Number(container.uncompressedLength));
            char ratio[64];
            std::snprintf(ratio, sizeof ratio, "%.2f", Ratio(container));
            AppendUnplacedField(out, "ratio", ratio);
        }
    }
    AppendUnplacedField(out, "file size", Number(container.fileSize));
    // The property count is shown only for a sound file.
    if (sound) {
        AppendUnplacedField(out, "properties", Number(container.propertyCount));
        AppendUnplacedField(out, "verdict", "OK");
    } else {
        AppendUnplacedField(out, "verdict", fault.text);
    }
}

void AppendUnreadableInfo(const char* name, const std::string& error, std::string& out) {
    out.append(DisplayName(name)).append(":\n");
    AppendFormatted(out, "  %8s  %-20s %s\n", "offset", "field", "value");
    AppendUnplacedField(out, "error", error);
}

void AppendUnreadableJson(const char* name, const std::string& error, std::string& out) {
    out += "{\"file\":";
    AppendJsonString(out, name);
    out += ",\"sound\":false,\"error\":";
    AppendJsonString(out, error);
    out += "}\n";
}

void AppendJson(const char* name, const TContainer& container, bool sound, const TFault& fault, std::string& out) {
    out += "{\"file\":";
    AppendJsonString(out, name);
    AppendFormatted(out, ",\"sound\":%s,\"size\":%llu", sound ? "true" : "false", Ull(container.fileSize));
    // An unsound file adds the reason's name, the fault's offset and its message.
    if (!sound) {
        AppendFormatted(out, ",\"reason\":\"%s\",\"offset\":%llu,\"message\":", ZovReader::ReasonName(fault.reason),
                        Ull(fault.offset));
        AppendJsonString(out, fault.text);
    }
    if (container.hasHeader) {
        out += ",\"header\":{\"identification\":";
        AppendJsonString(out, ZovFormat::kIdentification);
        AppendFormatted(out, ",\"length\":%lu}", static_cast<unsigned long>(container.headerLength));
    }
    out += ",\"chunks\":[";
    bool first = true;
    for (const ZovReader::TChunk& chunk : container.chunks) {
        out += first ? "" : ",";
        first = false;
        out += "{\"offset\":" + Number(chunk.offset) + ",\"tag\":";
        AppendJsonString(out, ZovReader::TagText(chunk.tag));
        AppendFormatted(out, ",\"checkWord\":%lu,\"bodyLength\":%lu}", static_cast<unsigned long>(chunk.checkWord),
                        static_cast<unsigned long>(chunk.bodyLength));
    }
    out += "]";
    if (container.hasZovFields) {
        AppendFormatted(out,
                        ",\"zov\":{\"compressedLength\":%lu,\"reserved\":%lu,\"md5\":\"%s\","
                        "\"uncompressedLength\":%lu,\"ratio\":%.4f}",
                        static_cast<unsigned long>(container.compressedLength),
                        static_cast<unsigned long>(container.reserved), DigestHex(container.digest).c_str(),
                        static_cast<unsigned long>(container.uncompressedLength), Ratio(container));
    }
    // A sound file's object and the properties array are left open for TJsonPropertyView, whose
    // Finish must run to close them.
    if (sound) {
        out += ",\"properties\":[";
        return;
    }
    // An unsound file's object is complete here, with no properties.
    out += "}\n";
}
