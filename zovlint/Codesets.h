// Byte sequences valid in a codeset, checked without the system's converters so
// that every platform judges a source alike.
#pragma once

#include <cstddef>
#include <string_view>

enum class TCodeset { kNone, kAscii, kLatin1, kUtf8, kCp932, kEucJp };

// The codeset a name stands for (case and '-'/'_' ignored); false when unknown.
bool FindCodeset(std::string_view name, TCodeset& codeset);

// The offset of the first sequence in text not valid in codeset, or text.size().
std::size_t FindInvalid(std::string_view text, TCodeset codeset);

// The length of the valid UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t ValidUtf8Length(std::string_view text, std::size_t at);
