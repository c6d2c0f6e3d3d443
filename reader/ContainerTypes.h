// What reading a container gives: its fields, the first fault, and the visitor
// that takes its properties. Shared by the reader's parts and its users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/ContainerFormat.h"

namespace ZovReader {

// Why a file is not a sound container; kSound when it is.
enum class TReason {
    kSound,
    kTruncatedHeader,
    kBadIdentification,
    kUnfinished,
    kLengthMismatch,
    kTooLarge,
    kTruncatedChunkFrame,
    kBadCheckWord,
    kChunkPastEnd,
    kUnexpectedChunk,
    kMissingZovChunk,
    kBadZovLength,
    kReservedNotZero,
    kDigestMismatch,
    kStreamDamaged,
    kStreamChecksum,
    kStreamTooLong,
    kStreamTooShort,
    kBytesAfterStream,
    kRecordUnterminated,
    kRecordWithoutEquals,
    kEmptyKey,
    kEmptyValue,
    kKeyRepeated,
    kKeysOutOfOrder,
    kBadEndChunk,
    kMissingEndChunk,
    kBytesAfterEnd,
};

struct TFault {
    TReason reason = TReason::kSound;
    std::uint64_t offset = 0;  // in the file, or in the payload for record faults
    std::string text;          // one line, English, without the file name
};

struct TChunk {
    std::uint64_t offset;
    std::uint32_t tag;
    std::uint32_t checkWord;
    std::uint32_t bodyLength;
};

// What was read; fields are filled as far as reading got before a fault.
struct TContainer {
    std::uint64_t fileSize = 0;
    bool hasHeader = false;
    std::uint32_t headerLength = 0;
    std::vector<TChunk> chunks;
    bool hasZovFields = false;
    std::uint32_t compressedLength = 0;
    std::uint32_t reserved = 0;
    unsigned char digest[ZovFormat::kDigestSize] = {};
    std::uint32_t uncompressedLength = 0;
    std::uint64_t propertyCount = 0;  // of a sound container
};

// Takes the properties of a container as its payload inflates: the bytes of each
// key, then of its value, in pieces as they come, then the record's end. A record
// is passed on only as far as it has been read: when the container turns out not to
// be sound, what was passed on may be the start of a faulty payload.
class TPropertyVisitor {
public:
    virtual ~TPropertyVisitor() = default;
    virtual void KeyPiece(std::string_view bytes) = 0;
    virtual void KeyEnd() = 0;
    virtual void ValuePiece(std::string_view bytes) = 0;
    virtual void RecordEnd() = 0;
};

}  // namespace ZovReader
