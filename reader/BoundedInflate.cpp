#include "BoundedInflate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

namespace ZovReader {

namespace {

constexpr std::size_t kFirstOutputStep = 1 << 16;

// Owns one inflate stream.
class TInflater {
public:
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

TInflateResult InflateExactly(const unsigned char* data, std::size_t size, std::uint32_t declared, std::string& out) {
    TInflateResult result;
    out.clear();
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

    std::uint64_t made = 0;
    unsigned char probe = 0;  // room for one byte past the declared length
    bool probing = false;
    int status = Z_OK;
    while (true) {
        if (made == declared) {
            probing = true;
            stream.next_out = &probe;
            stream.avail_out = 1;
        } else {
            // Grow only as output arrives, so a false length costs nothing.
            std::size_t want = std::min<std::uint64_t>(declared, std::max<std::uint64_t>(kFirstOutputStep, made * 2));
            out.resize(want);
            stream.next_out = reinterpret_cast<Bytef*>(&out[static_cast<std::size_t>(made)]);
            stream.avail_out = static_cast<uInt>(want - made);
        }
        uInt before = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        made += before - stream.avail_out;
        if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (probing && stream.avail_out == 0) {
            result.outcome = TInflateOutcome::kTooLong;
            break;
        }
        if (status == Z_STREAM_END) {
            result.outcome = made < declared                         ? TInflateOutcome::kTooShort
                             : stream.avail_in != 0 || input != size ? TInflateOutcome::kBytesAfter
                                                                     : TInflateOutcome::kExact;
            break;
        }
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
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(made, declared)));
    return result;
}

}  // namespace ZovReader
