// Inflating a zlib stream whose length before compression is declared: the output
// never grows past the declared length, whatever the stream holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZovReader {

enum class TInflateOutcome {
    kExact,       // the stream ends, intact, after exactly the declared bytes and at the input's end
    kDamaged,     // zlib refuses the stream, or the input ends inside it
    kChecksum,    // the stream's Adler-32 does not match what it inflated to
    kTooLong,     // the stream would give more than the declared bytes
    kTooShort,    // the stream ends before the declared bytes
    kBytesAfter,  // the stream ends before the input does
};

struct TInflateResult {
    TInflateOutcome outcome = TInflateOutcome::kExact;
    std::size_t inputUsed = 0;     // compressed bytes consumed
    std::uint64_t outputMade = 0;  // bytes inflated (capped at declared + 1)
    std::string detail;            // zlib's message, when it gave one
};

// Inflates the size bytes at data, expecting declared bytes, into out. Throws
// std::bad_alloc when memory runs out.
TInflateResult InflateExactly(const unsigned char* data, std::size_t size, std::uint32_t declared, std::string& out);

}  // namespace ZovReader
