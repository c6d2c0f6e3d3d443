/*
 * Checks a container's bytes in file order and stops at the first fault. ReadContainer calls
 * ReadHeader, then ReadFrame for the chunk that must be ZOV, ReadZovBody for its fields and
 * payload, and ReadFrame again for the closing END chunk. Every check returns through Fail, which
 * fills the shared TFault with a reason, the file offset it applies to and a message, and returns
 * false so each caller can return at once. The TContainer is filled as far as reading got, so it
 * also describes a rejected file. ReadZovBody checks the MD5 digest before any inflation, then
 * streams the payload through InflateExactly into a TRecordSplitter.
 */
#include "reader/ContainerReader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "format/ContainerFormat.h"
#include "reader/BoundedInflate.h"
#include "reader/Records.h"
#include "toolkit/platform/Md5.h"

namespace ZovReader {

using namespace ZovFormat;

namespace {

// The header length is a 32-bit field, so it cannot count more bytes after the header than this.
constexpr std::uint64_t kMaxHeaderLength = 0xFFFFFFFFu;

// The attribute lets the compiler check the variadic arguments against the printf format: the
// format is parameter 4 and the arguments start at 5.
bool Fail(TFault& fault, TReason reason, std::uint64_t offset, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

bool Fail(TFault& fault, TReason reason, std::uint64_t offset, const char* format, ...) {
    fault.reason = reason;
    fault.offset = offset;
    // vsnprintf cuts a message longer than 255 characters instead of writing past the buffer.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fault.text = text;
    return false;
}

// %llu needs unsigned long long, which std::uint64_t need not be.
unsigned long long Ull(std::uint64_t value) { return static_cast<unsigned long long>(value); }

bool ReadHeader(const unsigned char* bytes, std::size_t size, bool more, TContainer& container, TFault& fault) {
    std::size_t seen = size < kHeaderLengthOffset ? size : kHeaderLengthOffset;
    // expected holds the identification followed by zero bytes up to the header length field. The
    // first compare covers only the identification and the second adds the zeros after it, so the
    // two faults can be told apart.
    unsigned char expected[kHeaderLengthOffset] = {};
    std::memcpy(expected, kIdentification, kIdentificationSize);
    if (std::memcmp(bytes, expected, seen < kIdentificationSize ? seen : kIdentificationSize) != 0) {
        return Fail(fault, TReason::kBadIdentification, 0, "not a container: the identification text is missing");
    }
    if (std::memcmp(bytes, expected, seen) != 0) {
        return Fail(fault, TReason::kBadIdentification, kIdentificationSize,
                    "the three bytes after the identification text are not zero");
    }
    // Only the bytes at hand were compared, so a short file that matches so far is reported here.
    // For example, an empty file, compared over zero bytes, gives truncated-header at offset 0.
    if (size < kHeaderSize) {
        return Fail(fault, TReason::kTruncatedHeader, size, "the file ends at byte %llu, inside the 36-byte header",
                    Ull(size));
    }
    // Set once every header byte is present, so headerLength is known even when a later header
    // check fails.
    container.hasHeader = true;
    container.headerLength = GetU32(bytes + kHeaderLengthOffset);
    // headerLength counts the bytes after the 36-byte header, so a 100-byte file must declare 64.
    std::uint64_t rest = size - kHeaderSize;
    if (rest > kMaxHeaderLength) {
        return Fail(fault, TReason::kTooLarge, kHeaderLengthOffset,
                    "the file is too large for a container (%llu bytes)", Ull(size));
    }
    // A zero length with nothing after it passes here and then fails as a missing ZOV chunk.
    if (container.headerLength == 0 && rest > 0) {
        return Fail(fault, TReason::kUnfinished, kHeaderLengthOffset, "writing never finished: the header length is 0");
    }
    // With more set, the bytes are only a prefix, so any declared length is a mismatch; this is
    // checked before rest, which counts only the prefix.
    if (more) {
        // Reading stopped one byte past the declared length.
        return Fail(fault, TReason::kLengthMismatch, kHeaderLengthOffset,
                    "the header length is %lu, but more bytes follow the header",
                    static_cast<unsigned long>(container.headerLength));
    }
    if (container.headerLength != rest) {
        return Fail(fault, TReason::kLengthMismatch, kHeaderLengthOffset,
                    "the header length is %lu, but %llu bytes follow the header",
                    static_cast<unsigned long>(container.headerLength), Ull(rest));
    }
    return true;
}

// Reads the 12-byte frame of the chunk at offset and checks it against the file.
bool ReadFrame(const unsigned char* bytes, std::size_t size, std::uint64_t offset, TContainer& container,
               TFault& fault) {
    // Requires offset <= size: ReadContainer calls this only at the header's end, or after
    // ReadFrame has already fitted the previous body in the file.
    if (size - offset < kChunkFrameSize) {
        return Fail(fault, TReason::kTruncatedChunkFrame, offset,
                    "the file ends %llu bytes into the chunk frame at offset %llu", Ull(size - offset), Ull(offset));
    }
    const unsigned char* frame = bytes + offset;
    TChunk chunk{offset, GetU32(frame), GetU32(frame + 4), GetU32(frame + 8)};
    // The chunk is listed before its checks, so a rejected frame still shows in container.chunks.
    container.chunks.push_back(chunk);
    if (chunk.checkWord != CheckWord(chunk.tag)) {
        return Fail(fault, TReason::kBadCheckWord, offset + kChunkCheckWordOffset,
                    "chunk '%s' at offset %llu: check word 0x%08lx is not the complement of its tag",
                    TagText(chunk.tag).c_str(), Ull(offset), static_cast<unsigned long>(chunk.checkWord));
    }
    // The body length is compared with the bytes left rather than added to offset, so a huge
    // length cannot wrap the sum.
    if (chunk.bodyLength > size - offset - kChunkFrameSize) {
        return Fail(fault, TReason::kChunkPastEnd, offset + kChunkBodyLengthOffset,
                    "chunk '%s' at offset %llu: its body of %lu bytes runs past the end of the file",
                    TagText(chunk.tag).c_str(), Ull(offset), static_cast<unsigned long>(chunk.bodyLength));
    }
    return true;
}

bool ReadZovBody(const unsigned char* bytes, const TChunk& chunk, TContainer& container, TFault& fault,
                 TPropertyVisitor* visitor) {
    std::uint64_t body = chunk.offset + kChunkFrameSize;
    // Checked first, so stored cannot underflow and the fixed fields lie inside a body that
    // ReadFrame fitted in the file.
    if (chunk.bodyLength < kZovFixedSize) {
        return Fail(fault, TReason::kBadZovLength, chunk.offset + kChunkBodyLengthOffset,
                    "ZOV chunk body length %lu is shorter than its 28 fixed bytes",
                    static_cast<unsigned long>(chunk.bodyLength));
    }
    const unsigned char* fields = bytes + body;
    container.hasZovFields = true;
    container.compressedLength = GetU32(fields + kZovCompressedLengthOffset);
    container.reserved = GetU32(fields + kZovReservedOffset);
    std::memcpy(container.digest, fields + kZovDigestOffset, kDigestSize);
    container.uncompressedLength = GetU32(fields + kZovUncompressedLengthOffset);
    std::uint64_t stored = chunk.bodyLength - kZovFixedSize;
    if (container.compressedLength != stored) {
        return Fail(fault, TReason::kBadZovLength, body,
                    "ZOV chunk: compressed length %lu, but its body holds %llu bytes after the fixed fields",
                    static_cast<unsigned long>(container.compressedLength), Ull(stored));
    }
    if (container.reserved != 0) {
        return Fail(fault, TReason::kReservedNotZero, body + kZovReservedOffset,
                    "ZOV chunk: the reserved word is 0x%08lx, not 0", static_cast<unsigned long>(container.reserved));
    }
    const unsigned char* data = fields + kZovFixedSize;
    std::uint64_t dataOffset = body + kZovFixedSize;
    unsigned char digest[kDigestSize];
    // The digest covers the stored compressed bytes and is checked before inflation, so on a
    // mismatch neither zlib nor the splitter sees any byte.
    TNux::ComputeMd5(data, container.compressedLength, digest);
    if (std::memcmp(digest, container.digest, kDigestSize) != 0) {
        return Fail(fault, TReason::kDigestMismatch, body + kZovDigestOffset,
                    "ZOV chunk: the MD5 digest does not match the %lu stored bytes",
                    static_cast<unsigned long>(container.compressedLength));
    }
    // The records are checked as the stream gives them; a fault of the stream itself
    // is still the one named, as it comes first in the file.
    TRecordSplitter records(data, container.compressedLength, visitor);
    // The splitter is the sink and takes each inflated piece in turn, so no buffer of the whole
    // declared length is ever made.
    TInflateResult inflated = InflateExactly(data, container.compressedLength, container.uncompressedLength, records);
    unsigned long declared = container.uncompressedLength;
    // Faults inside the stream are placed at the compressed byte where zlib stopped, and length
    // disagreements at the uncompressed length field. For example, with 500 stored bytes and a
    // stream ending after 480, the fault reports 20 bytes at dataOffset + 480.
    switch (inflated.outcome) {
        case TInflateOutcome::kExact:
            break;
        case TInflateOutcome::kDamaged:
            return Fail(fault, TReason::kStreamDamaged, dataOffset + inflated.inputUsed,
                        "the compressed stream is damaged (%s)", inflated.detail.c_str());
        case TInflateOutcome::kChecksum:
            return Fail(fault, TReason::kStreamChecksum, dataOffset + inflated.inputUsed,
                        "the compressed stream fails its Adler-32 check");
        case TInflateOutcome::kTooLong:
            return Fail(fault, TReason::kStreamTooLong, body + kZovUncompressedLengthOffset,
                        "the compressed stream inflates to more than the %lu bytes declared", declared);
        case TInflateOutcome::kTooShort:
            return Fail(fault, TReason::kStreamTooShort, body + kZovUncompressedLengthOffset,
                        "the compressed stream inflates to %llu bytes, not the %lu declared", Ull(inflated.outputMade),
                        declared);
        case TInflateOutcome::kBytesAfter:
            return Fail(fault, TReason::kBytesAfterStream, dataOffset + inflated.inputUsed,
                        "%llu bytes follow the end of the compressed stream",
                        Ull(container.compressedLength - inflated.inputUsed));
    }
    // Reached only with an exact stream, so any fault the splitter reports comes after the stream
    // has proved whole.
    if (!records.Finish(fault)) {
        return false;
    }
    container.propertyCount = records.Count();
    return true;
}

}  // namespace

// Fixed strings for scripts; a value outside the enumeration gives "unknown".
const char* ReasonName(TReason reason) {
    switch (reason) {
        case TReason::kSound:
            return "sound";
        case TReason::kTruncatedHeader:
            return "truncated-header";
        case TReason::kBadIdentification:
            return "bad-identification";
        case TReason::kUnfinished:
            return "unfinished";
        case TReason::kLengthMismatch:
            return "length-mismatch";
        case TReason::kTooLarge:
            return "too-large";
        case TReason::kTruncatedChunkFrame:
            return "truncated-chunk-frame";
        case TReason::kBadCheckWord:
            return "bad-check-word";
        case TReason::kChunkPastEnd:
            return "chunk-past-end";
        case TReason::kUnexpectedChunk:
            return "unexpected-chunk";
        case TReason::kMissingZovChunk:
            return "missing-zov-chunk";
        case TReason::kBadZovLength:
            return "bad-zov-length";
        case TReason::kReservedNotZero:
            return "reserved-not-zero";
        case TReason::kDigestMismatch:
            return "digest-mismatch";
        case TReason::kStreamDamaged:
            return "stream-damaged";
        case TReason::kStreamChecksum:
            return "stream-checksum";
        case TReason::kStreamTooLong:
            return "stream-too-long";
        case TReason::kStreamTooShort:
            return "stream-too-short";
        case TReason::kBytesAfterStream:
            return "bytes-after-stream";
        case TReason::kRecordUnterminated:
            return "record-unterminated";
        case TReason::kRecordWithoutEquals:
            return "record-without-equals";
        case TReason::kEmptyKey:
            return "empty-key";
        case TReason::kEmptyValue:
            return "empty-value";
        case TReason::kKeyRepeated:
            return "key-repeated";
        case TReason::kKeysOutOfOrder:
            return "keys-out-of-order";
        case TReason::kBadEndChunk:
            return "bad-end-chunk";
        case TReason::kMissingEndChunk:
            return "missing-end-chunk";
        case TReason::kBytesAfterEnd:
            return "bytes-after-end";
    }
    return "unknown";
}

std::string TagText(std::uint32_t tag) {
    std::string text;
    // Bytes are taken low byte first. Printable bytes other than space, backslash and quote stay
    // as they are, since messages wrap the tag in quotes and a backslash starts an escape. For
    // example, bytes 0x41, 0x20, 0x42, 0x00 from low to high give A\x20B.
    for (int shift = 0; shift < 32; shift += 8) {
        auto byte = static_cast<unsigned char>(tag >> shift);
        if (byte >= 0x21 && byte < 0x7F && byte != '\\' && byte != '\'') {
            text += static_cast<char>(byte);
        } else if (byte == 0 && shift == 24) {
            // The usual closing zero of a tag.
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

bool ReadContainer(const unsigned char* bytes, std::size_t size, TContainer& container, TFault& fault,
                   TPropertyVisitor* visitor, bool more) {
    // Both outputs are reset first, so nothing from an earlier call survives into this read or its
    // fault.
    container = TContainer();
    container.fileSize = size;
    fault = TFault();
    if (!ReadHeader(bytes, size, more, container, fault)) {
        return false;
    }
    // The ZOV chunk must start right after the header and the END chunk right after the ZOV chunk;
    // no other order or extra chunk is accepted.
    std::uint64_t offset = kHeaderSize;
    if (offset == size) {
        return Fail(fault, TReason::kMissingZovChunk, offset, "no ZOV chunk: the file ends after its header");
    }
    if (!ReadFrame(bytes, size, offset, container, fault)) {
        return false;
    }
    // Copied rather than referenced, so the next push_back into chunks cannot leave it dangling.
    const TChunk zov = container.chunks.back();
    // An END chunk where ZOV belongs counts as a missing ZOV chunk; any other tag counts as
    // unexpected.
    if (zov.tag != kZovTag) {
        return Fail(fault, zov.tag == kEndTag ? TReason::kMissingZovChunk : TReason::kUnexpectedChunk, offset,
                    "chunk '%s' at offset %llu where the ZOV chunk belongs", TagText(zov.tag).c_str(), Ull(offset));
    }
    if (!ReadZovBody(bytes, zov, container, fault, visitor)) {
        return false;
    }
    offset += kChunkFrameSize + zov.bodyLength;
    if (offset == size) {
        return Fail(fault, TReason::kMissingEndChunk, offset, "no END chunk: the file ends after the ZOV chunk");
    }
    if (!ReadFrame(bytes, size, offset, container, fault)) {
        return false;
    }
    const TChunk end = container.chunks.back();
    if (end.tag != kEndTag) {
        return Fail(fault, TReason::kUnexpectedChunk, offset, "chunk '%s' at offset %llu where the END chunk belongs",
                    TagText(end.tag).c_str(), Ull(offset));
    }
    if (end.bodyLength != 0) {
        return Fail(fault, TReason::kBadEndChunk, offset + kChunkBodyLengthOffset,
                    "END chunk body length is %lu, not 0", static_cast<unsigned long>(end.bodyLength));
    }
    // The file must end exactly at the END frame; any byte left is counted from offset.
    offset += kChunkFrameSize;
    if (offset != size) {
        return Fail(fault, TReason::kBytesAfterEnd, offset, "%llu bytes follow the END chunk", Ull(size - offset));
    }
    return true;
}

}  // namespace ZovReader
