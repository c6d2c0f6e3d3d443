// Streams made while another holds the room for its state, and after it, give the
// bytes a stream of zlib's own allocator gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <zlib.h>

#include "generator/DeflateStream.h"

namespace {

// Text that makes deflate use its whole window and many matches.
std::string Sample() {
    std::string text;
    std::uint32_t state = 11;
    while (text.size() < 300000) {
        state = state * 1103515245u + 12345u;
        text += "key" + std::to_string((state >> 16) % 5000) + "=value" + std::to_string(state % 97) + '\0';
    }
    return text;
}

std::string Compress(z_stream& stream, const std::string& input) {
    std::string output(deflateBound(&stream, static_cast<uLong>(input.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(stream.total_out);
    return output;
}

TEST(DeflateStream, EveryStreamGivesTheBytesOfZlibsOwnAllocator) {
    const std::string input = Sample();
    z_stream plain{};
    ASSERT_EQ(deflateInit(&plain, Z_DEFAULT_COMPRESSION), Z_OK);
    const std::string expected = Compress(plain, input);
    deflateEnd(&plain);

    auto first = std::make_unique<TDeflateStream>();
    TDeflateStream second;  // made while the first holds the room
    ASSERT_TRUE(first->Ready());
    ASSERT_TRUE(second.Ready());
    EXPECT_EQ(Compress(first->stream, input), expected);
    EXPECT_EQ(Compress(second.stream, input), expected);
    first.reset();
    // The room again, with the bytes the first stream left in it.
    TDeflateStream third;
    ASSERT_TRUE(third.Ready());
    EXPECT_EQ(Compress(third.stream, input), expected);
}

}  // namespace
