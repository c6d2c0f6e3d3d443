// Inflating a zlib stream whose length before compression is declared: the output
// never grows past the declared length, whatever the stream holds, and it is handed
// on piece by piece, so memory stays the same however long the stream is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// Takes the inflated bytes as they come, in order.
class TInflateSink {
public:
    virtual ~TInflateSink() = default;
    virtual void Take(std::string_view bytes) = 0;
};

// Inflates the size bytes at data, expecting declared bytes, and hands them to sink
// in pieces of at most 64 KiB; never more than declared bytes in all. Throws
// std::bad_alloc when memory runs out.
TInflateResult InflateExactly(const unsigned char* data, std::size_t size, std::uint32_t declared, TInflateSink& sink);

// Inflates a stream again from its start, forward only, to read back bytes that an
// earlier inflation of the same stream already gave.
class TStreamReplay {
public:
    TStreamReplay(const unsigned char* data, std::size_t size);
    ~TStreamReplay();
    TStreamReplay(const TStreamReplay&) = delete;
    TStreamReplay& operator=(const TStreamReplay&) = delete;

    // The inflated bytes from offset on, at least one unless the stream gives no
    // more; offset is never below that of an earlier call.
    std::string_view From(std::uint64_t offset);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace ZovReader
