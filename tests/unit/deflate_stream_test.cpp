// Streams made while another holds the room for its state, and after it, give the
// bytes a stream of zlib's own allocator gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "generator/DeflateStream.h"

#include "tests/unit/TestSupport.h"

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

TEST(DeflateStream, SmallInputsGiveTheBytesOfTheDefaultStream) {
    // Every length up to the bound, over alphabets from one byte (one long chain
    // of matches) to all 256 (few matches), and records as a source gives them.
    TestSupport::TRandom next(5);
    std::vector<std::string> inputs = {"name=a", std::string("name=a\0type=c\0vendor=b\0", 23)};
    for (unsigned alphabet : {1u, 2u, 3u, 4u, 16u, 256u}) {
        for (std::size_t length = 0; length <= TDeflateStream::kSmallInput; ++length) {
            for (int round = 0; round < 60; ++round) {
                std::string input;
                for (std::size_t i = 0; i < length; ++i) {
                    input.push_back(static_cast<char>(alphabet == 256 ? next() % 256 : 'a' + next() % alphabet));
                }
                inputs.push_back(input);
            }
        }
    }
    for (const std::string& input : inputs) {
        ASSERT_LE(input.size(), TDeflateStream::kSmallInput);
        z_stream plain{};
        ASSERT_EQ(deflateInit(&plain, Z_DEFAULT_COMPRESSION), Z_OK);
        const std::string expected = Compress(plain, input);
        deflateEnd(&plain);
        TDeflateStream small(input.size());
        ASSERT_TRUE(small.Ready());
        ASSERT_EQ(Compress(small.stream, input), expected) << input;
    }
}

}  // namespace
