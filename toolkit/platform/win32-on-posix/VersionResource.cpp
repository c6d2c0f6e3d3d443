/*
 * Converts a version resource to and from its stored byte form: the fixed part as 32-bit
 * little-endian words, then a count, then length-prefixed key and value pairs. Serialize writes
 * that form field by field. Parse reads it back through helpers that check bounds and advance a
 * shared offset, and it fails on any short read or on trailing bytes.
 */
#include "toolkit/platform/win32-on-posix/VersionResource.h"

#include <algorithm>
#include <cstring>

namespace TNux::Posix {

namespace {

// The fixed part is handled as whole DWORD words, each written or read byte by byte, so the stored
// byte order does not depend on the host.
constexpr std::size_t kFixedFields = sizeof(VS_FIXEDFILEINFO) / sizeof(DWORD);

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

bool GetU32(const std::string& bytes, std::size_t& at, std::uint32_t& value) {
    // When at is past the end, the subtraction wraps to a huge value, so it is the second test
    // that rejects that case.
    if (bytes.size() - at < 4 || at > bytes.size()) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    at += 4;
    return true;
}

bool GetBytes(const std::string& bytes, std::size_t& at, std::string& value) {
    std::uint32_t size = 0;
    // A length larger than the bytes left fails before any string of that size is made.
    if (!GetU32(bytes, at, size) || bytes.size() - at < size) {
        return false;
    }
    value = bytes.substr(at, size);
    at += size;
    return true;
}

}  // namespace

std::string TVersionResource::Serialize() const {
    std::string out;
    DWORD fields[kFixedFields];
    std::memcpy(fields, &fixed, sizeof fields);
    for (DWORD field : fields) {
        PutU32(out, field);
    }
    PutU32(out, static_cast<std::uint32_t>(values.size()));
    for (const auto& [key, value] : values) {
        PutU32(out, static_cast<std::uint32_t>(key.size()));
        out += key;
        PutU32(out, static_cast<std::uint32_t>(value.size()));
        out += value;
    }
    return out;
}

bool TVersionResource::Parse(const std::string& bytes, TVersionResource& resource) {
    std::size_t at = 0;
    DWORD fields[kFixedFields];
    for (DWORD& field : fields) {
        if (!GetU32(bytes, at, field)) {
            return false;
        }
    }
    std::memcpy(&resource.fixed, fields, sizeof fields);
    std::uint32_t count = 0;
    if (!GetU32(bytes, at, count)) {
        return false;
    }
    resource.values.clear();
    // Each value takes at least its two lengths.
    resource.values.reserve(std::min<std::size_t>(count, (bytes.size() - at) / 8));
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        std::string value;
        if (!GetBytes(bytes, at, key) || !GetBytes(bytes, at, value)) {
            return false;
        }
        resource.values.emplace_back(std::move(key), std::move(value));
    }
    // Bytes left after the last pair make the parse fail. On failure, resource may already hold
    // the new fixed part and some of the pairs.
    return at == bytes.size();
}

}  // namespace TNux::Posix
