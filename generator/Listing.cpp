#include "generator/Listing.h"

#include <cstring>
#include <string_view>

bool ListProperties(const PropertyMap& properties, std::FILE* stream) {
    // On the stack: memory running out cannot cost the listing (and so the
    // container) once the properties are read.
    constexpr std::size_t kChunkSize = 1 << 16;
    char chunk[kChunkSize];
    std::size_t used = 0;
    auto put = [&](std::string_view text) {
        while (text.size() > kChunkSize - used) {
            std::size_t part = kChunkSize - used;
            std::memcpy(chunk + used, text.data(), part);
            std::fwrite(chunk, 1, kChunkSize, stream);
            used = 0;
            text.remove_prefix(part);
        }
        std::memcpy(chunk + used, text.data(), text.size());
        used += text.size();
    };
    properties.Visit([&](std::string_view key, std::string_view value) {
        // A line from a source (at most 1026 bytes) goes in with two copies.
        if (key.size() + value.size() + 4 <= kChunkSize - used) {
            char* at = chunk + used;
            std::memcpy(at, key.data(), key.size());
            at += key.size();
            at[0] = ' ';
            at[1] = '=';
            at[2] = ' ';
            std::memcpy(at + 3, value.data(), value.size());
            at[3 + value.size()] = '\n';
            used += key.size() + value.size() + 4;
            return;
        }
        put(key);
        put(" = ");
        put(value);
        put("\n");
    });
    std::fwrite(chunk, 1, used, stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}
