// Reader of container files.
//
// ReadContainer takes the bytes of a whole file and either accepts them as a sound
// container, filling in its fields and its properties in stored order, or names
// the first fault found, with the offset where it applies. It trusts no field:
// every length is checked against the bytes at hand before it is used, the
// compressed payload is inflated only as far as its declared length, and nothing
// is allocated from a field that has not been checked. A sound container is
// exactly what the writer produces: the header, one ZOV chunk whose MD5 digest
// and zlib stream describe the stored bytes, records "key=value\0" with unique keys
// in ascending unsigned byte order, and the END chunk closing the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZovReader {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kIdentificationSize = 29;
constexpr std::size_t kChunkFrameSize = 12;
constexpr std::size_t kZovFixedSize = 28;  // N, reserved, MD5, U
constexpr std::size_t kDigestSize = 16;
constexpr char kIdentification[] = "Uniform Plim File Format 1.00";
constexpr std::uint32_t kZovTag = 0x00564F5A;  // "ZOV\0"
constexpr std::uint32_t kEndTag = 0x00444E45;  // "END\0"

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

struct TProperty {
    std::string_view key;  // both point into TContainer::payload
    std::string_view value;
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
    unsigned char digest[kDigestSize] = {};
    std::uint32_t uncompressedLength = 0;
    std::string payload;
    std::vector<TProperty> properties;
};

// Reads the size bytes at bytes into container. True for a sound container;
// otherwise false with the first fault in fault.
bool ReadContainer(const unsigned char* bytes, std::size_t size, TContainer& container, TFault& fault);

// A short stable name of the reason, such as "digest-mismatch", for scripts.
const char* ReasonName(TReason reason);

// The four tag bytes as text: letters as they are, other bytes as \xHH.
std::string TagText(std::uint32_t tag);

}  // namespace ZovReader
