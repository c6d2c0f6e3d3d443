// The conversions of text mode on bytes read, shared by the readers of text.
#pragma once

#include <cstddef>
#include <cstring>

namespace TNux {

// The byte that ends the text.
constexpr int kEndOfText = 0x1A;

// Makes every CR LF in the size bytes of text one LF, in place (other CRs stay);
// returns the new length.
inline std::size_t JoinCrLf(char* text, std::size_t size) {
    auto* from = static_cast<char*>(std::memchr(text, '\r', size));
    if (from == nullptr) {
        return size;
    }
    char* to = from;
    char* end = text + size;
    for (; from < end; ++from) {
        if (*from != '\r' || from + 1 == end || from[1] != '\n') {
            *to++ = *from;
        }
    }
    return static_cast<std::size_t>(to - text);
}

}  // namespace TNux
