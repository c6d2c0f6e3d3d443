#include "FileBytes.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/BinaryStream.h"

namespace {

// A container's header length is 32-bit: no larger file can be sound.
constexpr std::uint64_t kLargestContainer = 36 + 0xFFFFFFFFull;
constexpr std::size_t kReadStep = 1 << 16;

bool ReadStream(std::FILE* stream, std::string& bytes, std::string& error) {
    char buffer[kReadStep];
    while (true) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        bytes.append(buffer, got);
        if (bytes.size() > kLargestContainer) {
            // Enough to tell the reader that it is too large.
            break;
        }
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(stream)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ReadFileBytes(const char* name, std::string& bytes, std::string& error) {
    bytes.clear();
    if (std::strcmp(name, "-") == 0) {
        if (!TNux::SetBinaryMode(stdin)) {
            error = "cannot read standard input in binary mode";
            return false;
        }
        return ReadStream(stdin, bytes, error);
    }
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bool read = ReadStream(stream, bytes, error);
    std::fclose(stream);
    return read;
}
