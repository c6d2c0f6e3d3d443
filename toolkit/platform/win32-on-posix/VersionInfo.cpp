// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA over the version
// resource of a program file.
#include <cerrno>
#include <cstring>
#include <string>

#include <strings.h>

#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/VersionResource.h"

namespace {

using TNux::Posix::TVersionResource;

constexpr std::uint16_t kVersionType = 16;
constexpr std::uint32_t kVersionName = 1;

void PutU32(std::string& out, std::uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// The bytes behind their length, padded to four bytes.
void PutPadded(std::string& out, const char* bytes, std::size_t size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    out.append(bytes, size);
    out.append("\0\0\0", (4 - size % 4) % 4);
}

// A binary value.
void PutPadded(std::string& out, const std::string& bytes) { PutPadded(out, bytes.data(), bytes.size()); }

// A text with its NUL.
void PutPaddedText(std::string& out, const std::string& text) { PutPadded(out, text.c_str(), text.size() + 1); }

bool IsStringKey(const std::string& key) {
    std::size_t prefix = std::strlen(TNux::Posix::kStringFileInfoPrefix);
    return key.size() > prefix && strncasecmp(key.c_str(), TNux::Posix::kStringFileInfoPrefix, prefix) == 0;
}

// The block GetFileVersionInfoA hands out for a file with these resources; empty
// when they hold no version resource.
std::string BlockOf(const TNux::Posix::TResourceImage& image) {
    const TNux::Posix::TResourceEntry* entry = image.Find(kVersionType, kVersionName, 0);
    TVersionResource resource;
    if (entry == nullptr || !TVersionResource::Parse(entry->data, resource)) {
        errno = ENOENT;
        return std::string();
    }
    std::string block;
    // Room for the usual case at once: each key and value gains at most a NUL and
    // three bytes of padding, and a codeset seldom lengthens a text much.
    block.reserve(2 * entry->data.size() + 8 * resource.values.size() + 64);
    PutU32(block, 0);
    block.append(reinterpret_cast<const char*>(&resource.fixed), sizeof resource.fixed);
    PutU32(block, static_cast<std::uint32_t>(resource.values.size()));
    for (const auto& [key, value] : resource.values) {
        PutPaddedText(block, key);
        if (IsStringKey(key)) {
            PutPaddedText(block, TNux::Posix::Utf8ToLocale(value));
        } else {
            PutPadded(block, value);
        }
    }
    std::uint32_t size = static_cast<std::uint32_t>(block.size());
    std::memcpy(block.data(), &size, 4);
    return block;
}

// The block for the file at path. The program's own is built once: its resources
// and the codeset stay as they are for the whole run, and a caller asks twice
// (the size, then the bytes).
std::string BuildBlock(LPCSTR path) {
    if (path == nullptr) {
        errno = EINVAL;
        return std::string();
    }
    TPosixModule& self = TNux::Posix::SelfModule();
    // The banner asks for the program's own path: no need to look at the files then.
    if (!self.path.empty() && (self.path == path || TNux::Posix::SameFile(path, self.path.c_str()))) {
        static const std::string selfBlock = BlockOf(self.Resources());
        if (selfBlock.empty()) {
            errno = ENOENT;
        }
        return selfBlock;
    }
    TNux::Posix::TResourceImage loaded;
    if (!TNux::Posix::LoadFileImage(path, loaded)) {
        return std::string();
    }
    return BlockOf(loaded);
}

std::uint32_t ReadU32(const unsigned char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
    if (handle != nullptr) {
        *handle = 0;
    }
    return static_cast<DWORD>(BuildBlock(path).size());
}

BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data) {
    std::string block = BuildBlock(path);
    if (block.empty() || data == nullptr) {
        return FALSE;
    }
    if (size < block.size()) {
        errno = ERANGE;
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
    if (block == nullptr || subBlock == nullptr || value == nullptr) {
        errno = EINVAL;
        return FALSE;
    }
    const auto* bytes = static_cast<const unsigned char*>(block);
    const std::uint32_t size = ReadU32(bytes);
    constexpr std::size_t kFixedAt = 4;
    if (std::strcmp(subBlock, "\\") == 0 || subBlock[0] == '\0') {
        *value = const_cast<unsigned char*>(bytes + kFixedAt);
        if (length != nullptr) {
            *length = sizeof(VS_FIXEDFILEINFO);
        }
        return TRUE;
    }
    std::size_t at = kFixedAt + sizeof(VS_FIXEDFILEINFO);
    std::uint32_t count = ReadU32(bytes + at);
    at += 4;
    for (std::uint32_t i = 0; i < count && at + 4 <= size; ++i) {
        std::uint32_t keySize = ReadU32(bytes + at);
        const char* key = reinterpret_cast<const char*>(bytes + at + 4);
        at += 4 + keySize + (4 - keySize % 4) % 4;
        if (at + 4 > size) {
            break;
        }
        std::uint32_t valueSize = ReadU32(bytes + at);
        const unsigned char* data = bytes + at + 4;
        at += 4 + valueSize + (4 - valueSize % 4) % 4;
        if (at > size) {
            break;
        }
        if (strcasecmp(key, subBlock) == 0) {
            *value = const_cast<unsigned char*>(data);
            if (length != nullptr) {
                bool text = IsStringKey(key);
                *length = text ? static_cast<UINT>(std::strlen(reinterpret_cast<const char*>(data)) + 1) : valueSize;
            }
            return TRUE;
        }
    }
    errno = ENOENT;
    return FALSE;
}
