// The container file's layout, written down once for its writer, its reader and
// zovdump. Every number is little-endian.
//
//   header   36 bytes: the identification text, NUL-padded to 32 bytes, then the
//            length of everything after the header
//   chunk    tag, check word (the tag's complement), body length, then the body
//   ZOV      the properties chunk's body: compressed length, a reserved 0, the MD5
//            digest of the compressed bytes, uncompressed length, then one zlib
//            stream of records "key=value\0" in ascending key order
//   END      the last chunk, with an empty body
//
// Header only and on nothing but the standard library: the bottom of the layering.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZovFormat {

constexpr std::size_t kHeaderSize = 36;
constexpr char kIdentification[] = "Uniform Plim File Format 1.00";
constexpr std::size_t kIdentificationSize = sizeof kIdentification - 1;  // 29, without the NUL
constexpr std::size_t kHeaderLengthOffset = 32;

constexpr std::size_t kChunkFrameSize = 12;  // tag, check word, body length
constexpr std::size_t kChunkCheckWordOffset = 4;
constexpr std::size_t kChunkBodyLengthOffset = 8;
constexpr std::uint32_t kZovTag = 0x00564F5A;  // "ZOV\0"
constexpr std::uint32_t kEndTag = 0x00444E45;  // "END\0"

constexpr std::size_t kDigestSize = 16;
// The ZOV body's fields before the stream: compressed length, reserved, MD5, U.
constexpr std::size_t kZovFixedSize = 4 + 4 + kDigestSize + 4;
constexpr std::size_t kZovCompressedLengthOffset = 0;
constexpr std::size_t kZovReservedOffset = 4;
constexpr std::size_t kZovDigestOffset = 8;
constexpr std::size_t kZovUncompressedLengthOffset = 24;
// The ZOV chunk up to its stream: its frame and fixed fields.
constexpr std::size_t kZovHeaderSize = kChunkFrameSize + kZovFixedSize;

// Bytes of a complete file besides the compressed stream.
constexpr std::size_t kContainerOverhead = kHeaderSize + kZovHeaderSize + kChunkFrameSize;

// A chunk's check word: the complement of its tag.
constexpr std::uint32_t CheckWord(std::uint32_t tag) { return ~tag; }

inline std::uint32_t GetU32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline void PutU32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

// A chunk's frame: tag, check word, body length.
inline void PutChunkFrame(unsigned char* at, std::uint32_t tag, std::uint32_t bodyLength) {
    PutU32(at, tag);
    PutU32(at + kChunkCheckWordOffset, CheckWord(tag));
    PutU32(at + kChunkBodyLengthOffset, bodyLength);
}

}  // namespace ZovFormat
