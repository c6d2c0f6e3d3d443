/*
 * Reads a named file, or standard input in binary mode, into a string no longer than a container
 * could need. ReadStream takes the fixed-size header first; only a header that begins as a
 * container's leads to a second read of the length it records plus one byte, and more tells
 * whether that extra byte arrived.
 */
#include "zovdump/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "format/ContainerFormat.h"
#include "toolkit/platform/BinaryStream.h"

namespace {

constexpr std::size_t kFirstStep = 1 << 16;

// Appends up to want bytes from stream to bytes; the buffer grows with what arrives,
// never by what a field asks for. False on a read error.
bool ReadUpTo(std::FILE* stream, std::uint64_t want, std::string& bytes) {
    std::uint64_t goal = bytes.size() + want;
    while (bytes.size() < goal) {
        std::size_t have = bytes.size();
        // Each step is at least 64 KiB and otherwise the size already held, capped by what is
        // still wanted, so the buffer doubles: for want 100000 from empty, the steps are 65536
        // then 34464.
        std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(goal - have, std::max(kFirstStep, have)));
        bytes.resize(have + step);
        std::size_t got = std::fread(&bytes[have], 1, step, stream);
        bytes.resize(have + got);
        // A short read means end of file or an error; only the error makes the result false.
        if (got < step) {
            return !std::ferror(stream);
        }
    }
    return true;
}

bool ReadStream(std::FILE* stream, std::string& bytes, bool& more, std::string& error) {
    more = false;
    bool read = ReadUpTo(stream, ZovFormat::kHeaderSize, bytes);
    if (read && bytes.size() == ZovFormat::kHeaderSize) {
        // Anything that does not begin as a container is refused on its header alone.
        more = true;
        if (std::memcmp(bytes.data(), ZovFormat::kIdentification, ZovFormat::kIdentificationSize + 1) == 0 &&
            bytes.compare(ZovFormat::kIdentificationSize, 3, std::string(3, '\0')) == 0) {
            const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
            // Widened before adding one, so a recorded length of 0xFFFFFFFF asks for 0x100000000
            // bytes instead of wrapping to 0.
            std::uint64_t want = std::uint64_t{ZovFormat::GetU32(header + ZovFormat::kHeaderLengthOffset)} + 1;
            read = ReadUpTo(stream, want, bytes);
            more = bytes.size() == ZovFormat::kHeaderSize + want;
        }
    }
    if (!read) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ReadFileBytes(const char* name, std::string& bytes, bool& more, std::string& error) {
    bytes.clear();
    more = false;
    if (std::strcmp(name, "-") == 0) {
        if (!TNux::SetBinaryMode(stdin)) {
            error = "cannot read standard input in binary mode";
            return false;
        }
        return ReadStream(stdin, bytes, more, error);
    }
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bool read = ReadStream(stream, bytes, more, error);
    std::fclose(stream);
    return read;
}
