// Reader of container files.
//
// ReadContainer takes the bytes of a whole file and either accepts them as a sound
// container, filling in its fields and handing its properties in stored order to a
// visitor, or names the first fault found, with the offset where it applies. It
// trusts no field: every length is checked against the bytes at hand before it is
// used, the compressed payload is inflated as a stream, only as far as its declared
// length, and its records are checked as they come, so that memory follows the
// file's size, never a field or what the stream inflates to. A sound container is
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

// Reads the size bytes at bytes into container. True for a sound container;
// otherwise false with the first fault in fault. Of a file that was not read to its
// end, bytes holds its start and more tells that further bytes follow. The
// properties go to visitor, when given, as they are read.
bool ReadContainer(const unsigned char* bytes, std::size_t size, TContainer& container, TFault& fault,
                   TPropertyVisitor* visitor = nullptr, bool more = false);

// A short stable name of the reason, such as "digest-mismatch", for scripts.
const char* ReasonName(TReason reason);

// The four tag bytes as text: letters as they are, other bytes as \xHH.
std::string TagText(std::uint32_t tag);

}  // namespace ZovReader
