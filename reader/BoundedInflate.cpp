/*
 * Inflates a stored zlib stream under a declared output length in two ways, both built on the
 * TInflater wrapper and the same 64 KiB step. InflateExactly makes one pass, handing each filled
 * piece of its single buffer to the sink before reusing it, and sorts how the stream ended into
 * one TInflateOutcome. TStreamReplay inflates the same input again, keeping only its current 64
 * KiB window, so a caller can read forward again from an offset it has already seen.
 */
#include "reader/BoundedInflate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

namespace ZovReader {

namespace {

constexpr std::size_t kOutputStep = 1 << 16;

// Owns one inflate stream.
class TInflater {
public:
    // A Z_MEM_ERROR becomes bad_alloc; any other failure leaves ready false, so the destructor
    // calls inflateEnd only on a stream that inflateInit set up.
    TInflater() {
        std::memset(&stream, 0, sizeof stream);
        int result = inflateInit(&stream);
        if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        ready = result == Z_OK;
    }
    ~TInflater() {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    z_stream stream;
    bool ready = false;
};

}  // namespace

TInflateResult InflateExactly(const unsigned char* data, std::size_t size, std::uint32_t declared, TInflateSink& sink) {
    TInflateResult result;
    TInflater inflater;
    if (!inflater.ready) {
        result.outcome = TInflateOutcome::kDamaged;
        result.detail = "zlib cannot start";
        return result;
    }
    z_stream& stream = inflater.stream;
    // A container's N is a 32-bit field, so the input always fits one call's count.
    std::size_t input = std::min<std::size_t>(size, UINT_MAX);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(input);

    // One buffer for the whole stream: what it held is passed on before it is reused.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kOutputStep]);
    // made never passes declared + 1, because writes are capped at declared - made and after that
    // at the single probe byte.
    std::uint64_t made = 0;
    unsigned char probe = 0;  // room for one byte past the declared length
    bool probing = false;
    int status = Z_OK;
    // Each pass asks for at most 64 KiB and never beyond declared: declared 100000 gives passes of
    // 65536 and 34464 bytes, then a one-byte probe, while declared 0 probes at once.
    while (true) {
        if (made == declared) {
            probing = true;
            stream.next_out = &probe;
            stream.avail_out = 1;
        } else {
            stream.next_out = buffer.get();
            stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(kOutputStep, declared - made));
        }
        uInt before = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        uInt got = before - stream.avail_out;
        made += got;
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        // A byte landed in the probe, so the stream holds more than declared; outputMade ends at
        // declared + 1 and the extra byte never reaches the sink.
        if (probing && stream.avail_out == 0) {
            result.outcome = TInflateOutcome::kTooLong;
            break;
        }
        if (!probing && got != 0) {
            sink.Take(std::string_view(reinterpret_cast<const char*>(buffer.get()), got));
        }
        // The short count is tested first; after that, unread input, or input cut at UINT_MAX,
        // means bytes follow the stream.
        if (status == Z_STREAM_END) {
            result.outcome = made < declared                         ? TInflateOutcome::kTooShort
                             : stream.avail_in != 0 || input != size ? TInflateOutcome::kBytesAfter
                                                                     : TInflateOutcome::kExact;
            break;
        }
        // zlib gives a failed Adler-32 the same Z_DATA_ERROR as other damage, so only its message
        // text tells the two apart.
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
            bool checksum =
                status == Z_DATA_ERROR && stream.msg != nullptr && std::strcmp(stream.msg, "incorrect data check") == 0;
            result.outcome = checksum ? TInflateOutcome::kChecksum : TInflateOutcome::kDamaged;
            result.detail = status == Z_NEED_DICT   ? "needs a preset dictionary"
                            : stream.msg != nullptr ? stream.msg
                                                    : "invalid stream";
            break;
        }
        if (status == Z_BUF_ERROR) {
            // No progress with room to write: the input ended inside the stream.
            result.outcome = TInflateOutcome::kDamaged;
            result.detail = "stream is cut short";
            break;
        }
    }
    result.inputUsed = input - stream.avail_in;
    result.outputMade = made;
    return result;
}

// buffer holds the inflated bytes from start to start + held. ended stops further inflate calls
// once the stream has ended, failed or given nothing, though a last window that arrived with
// Z_STREAM_END stays readable.
struct TStreamReplay::TState {
    TInflater inflater;
    unsigned char buffer[kOutputStep];
    std::uint64_t start = 0;  // the offset of buffer[0] in the inflated bytes
    std::size_t held = 0;
    bool ended = false;
};

TStreamReplay::TStreamReplay(const unsigned char* data, std::size_t size) : state_(new TState) {
    z_stream& stream = state_->inflater.stream;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    state_->ended = !state_->inflater.ready;
}

TStreamReplay::~TStreamReplay() = default;

std::string_view TStreamReplay::From(std::uint64_t offset) {
    TState& state = *state_;
    // Passed windows are dropped, so an offset below start is never served again. Each refill
    // overwrites buffer, which ends the use of any view an earlier call returned.
    while (offset >= state.start + state.held && !state.ended) {
        state.start += state.held;
        state.held = 0;
        z_stream& stream = state.inflater.stream;
        stream.next_out = state.buffer;
        stream.avail_out = sizeof state.buffer;
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        state.held = sizeof state.buffer - stream.avail_out;
        state.ended = status != Z_OK || (state.held == 0);
    }
    if (offset < state.start || offset >= state.start + state.held) {
        return {};
    }
    std::size_t skip = static_cast<std::size_t>(offset - state.start);
    return std::string_view(reinterpret_cast<const char*>(state.buffer) + skip, state.held - skip);
}

}  // namespace ZovReader
