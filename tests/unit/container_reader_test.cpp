// The container reader as a stream: records checked and handed on as they inflate,
// keys too long to keep compared all the same, and a file read only in part.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "reader/ContainerReader.h"
#include "toolkit/platform/Md5.h"
#include "zovdump/Json.h"

#include "tests/unit/TestSupport.h"

namespace {

// Stores the value little-endian: byte i of the four gets bits 8i to 8i+7, so 0x01020304 is
// written as 04 03 02 01. The string must already be at least at + 4 bytes long.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A container of the payload, as the writer lays it out.
std::string ContainerOf(const std::string& payload) {
    // compressBound gives the largest size compress2 can produce. compress2 then overwrites bound
    // with the real compressed size, which the resize below uses.
    uLongf bound = compressBound(static_cast<uLong>(payload.size()));
    std::string compressed(bound, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&compressed[0]), &bound,
                        reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), 6),
              Z_OK);
    compressed.resize(bound);
    // 76 bytes: a 36-byte file header (identification, then a 32-bit length at 32) followed by a
    // 40-byte properties chunk header.
    std::string bytes(76, '\0');
    std::memcpy(&bytes[0], TestSupport::kIdentification, TestSupport::kIdentificationSize);
    PutU32(bytes, 36, TestSupport::kZovTag);
    PutU32(bytes, 40, ~TestSupport::kZovTag);
    // The chunk length counts the 28 header bytes from offset 48 to 75 plus the compressed data.
    PutU32(bytes, 44, static_cast<std::uint32_t>(28 + compressed.size()));
    PutU32(bytes, 48, static_cast<std::uint32_t>(compressed.size()));
    // The digest covers only the compressed bytes and goes into offsets 56 to 71. Offsets 52 to 55
    // stay zero.
    TNux::ComputeMd5(compressed.data(), compressed.size(), reinterpret_cast<unsigned char*>(&bytes[56]));
    PutU32(bytes, 72, static_cast<std::uint32_t>(payload.size()));
    bytes += compressed;
    // The end chunk is 12 bytes: its tag, the tag's complement and a zero length.
    std::string end(12, '\0');
    PutU32(end, 0, TestSupport::kEndTag);
    PutU32(end, 4, ~TestSupport::kEndTag);
    bytes += end;
    // Written last, once the size is known. The length counts everything after the 36-byte header;
    // a 10-byte compressed payload gives 76 + 10 + 12 - 36 = 62.
    PutU32(bytes, 32, static_cast<std::uint32_t>(bytes.size() - 36));
    return bytes;
}

// Writes each pair as key=value plus a NUL, in the given order without sorting, so cases can hold
// out-of-order or repeated keys.
std::string Records(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string payload;
    for (const auto& pair : pairs) {
        payload += pair.first + "=" + pair.second + std::string(1, '\0');
    }
    return payload;
}

// Puts the pieces back together as records, and counts the pieces.
class TCollector : public ZovReader::TPropertyVisitor {
public:
    // Each visitor call that carries bytes counts as one piece. KeyEnd restores the '=' and
    // RecordEnd the NUL, so a sound read rebuilds exactly the payload.
    void KeyPiece(std::string_view bytes) override {
        text.append(bytes);
        ++pieces;
    }
    void KeyEnd() override { text += '='; }
    void ValuePiece(std::string_view bytes) override {
        text.append(bytes);
        ++pieces;
    }
    void RecordEnd() override { text += '\0'; }

    std::string text;
    int pieces = 0;
};

// more is passed through to ReadContainer; only the partial-read test sets it.
bool Read(const std::string& bytes, ZovReader::TFault& fault, ZovReader::TPropertyVisitor* visitor = nullptr,
          bool more = false) {
    ZovReader::TContainer container;
    return ZovReader::ReadContainer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), container,
                                    fault, visitor, more);
}

// A 200 KiB stem makes keys long enough to arrive in several pieces. Order is by unsigned byte, so
// stem precedes stem+"a", and "\x80" sorts after "a".
TEST(ContainerReader, ComparesKeysTooLongToKeep) {
    const std::string stem(200 << 10, 'k');
    const struct {
        std::vector<std::pair<std::string, std::string>> pairs;
        ZovReader::TReason reason;
        std::size_t faultyRecord;
    } cases[] = {
        {{{stem + "a", "1"}, {stem + "b", "2"}}, ZovReader::TReason::kSound, 0},
        {{{stem, "1"}, {stem + "a", "2"}}, ZovReader::TReason::kSound, 0},
        {{{"a", "1"}, {stem, "2"}, {stem + "\x80", "3"}, {stem + "\x80" + stem, "4"}, {"l", "5"}},
         ZovReader::TReason::kSound,
         0},
        {{{stem + "b", "1"}, {stem + "a", "2"}}, ZovReader::TReason::kKeysOutOfOrder, 1},
        {{{stem + "a", "1"}, {stem, "2"}}, ZovReader::TReason::kKeysOutOfOrder, 1},
        {{{stem + "\x80", "1"}, {stem + "a", "2"}}, ZovReader::TReason::kKeysOutOfOrder, 1},
        {{{"a", "1"}, {stem + "a", "1"}, {stem + "a", "2"}}, ZovReader::TReason::kKeyRepeated, 2},
        {{{stem, "1"}, {"l", "2"}, {"l", "3"}}, ZovReader::TReason::kKeyRepeated, 2},
    };
    for (const auto& c : cases) {
        std::string payload = Records(c.pairs);
        ZovReader::TFault fault;
        TCollector collector;
        bool sound = Read(ContainerOf(payload), fault, &collector);
        EXPECT_EQ(fault.reason, c.reason) << fault.text;
        EXPECT_EQ(sound, c.reason == ZovReader::TReason::kSound);
        if (sound) {
            EXPECT_EQ(collector.text, payload);
            EXPECT_GT(collector.pieces, 2 * static_cast<int>(c.pairs.size()));  // the long keys came in pieces
        } else {
            // The fault offset is where the faulty record starts, the size of the records before
            // it. For the first repeated-key case, 4 + (204801 + 3) = 204808.
            std::vector<std::pair<std::string, std::string>> before(c.pairs.begin(), c.pairs.begin() + c.faultyRecord);
            EXPECT_EQ(fault.offset, Records(before).size());
        }
    }
}

// Each payload opens with one sound 300 KiB record, so the fault sits far into the inflated
// stream. Its offset is 2 + big.size() + 1, the start of the second record. The fourth case is
// reported as an empty value even though "a" also sorts before "b".
TEST(ContainerReader, FindsTheFirstFaultyRecordAsTheStreamComes) {
    const std::string big(300 << 10, 'v');
    const struct {
        std::string payload;
        ZovReader::TReason reason;
        std::uint64_t offset;
    } cases[] = {
        {"a=" + big + std::string(1, '\0') + "b", ZovReader::TReason::kRecordUnterminated, big.size() + 3},
        {"a=" + big + std::string(1, '\0') + "=x" + std::string(1, '\0'), ZovReader::TReason::kEmptyKey,
         big.size() + 3},
        {"a=" + big + std::string(1, '\0') + "b" + big + std::string(1, '\0'), ZovReader::TReason::kRecordWithoutEquals,
         big.size() + 3},
        {"b=" + big + std::string(1, '\0') + "a=" + std::string(1, '\0'), ZovReader::TReason::kEmptyValue,
         big.size() + 3},
        {"b=" + big + std::string(1, '\0') + "a=1", ZovReader::TReason::kRecordUnterminated, big.size() + 3},
    };
    for (const auto& c : cases) {
        ZovReader::TFault fault;
        EXPECT_FALSE(Read(ContainerOf(c.payload), fault));
        EXPECT_EQ(fault.reason, c.reason) << fault.text;
        EXPECT_EQ(fault.offset, c.offset) << fault.text;
    }
}

// The exact bytes are sound. With more set and one byte appended, the header length (size minus
// 36) no longer matches, and the text quotes that length.
TEST(ContainerReader, AFileReadOnlyInPartIsNeverSound) {
    std::string bytes = ContainerOf(Records({{"name", "a"}}));
    ZovReader::TFault fault;
    EXPECT_TRUE(Read(bytes, fault));
    EXPECT_FALSE(Read(bytes + "x", fault, nullptr, true));
    EXPECT_EQ(fault.reason, ZovReader::TReason::kLengthMismatch);
    EXPECT_EQ(fault.text,
              "the header length is " + std::to_string(bytes.size() - 36) + ", but more bytes follow the header");
}

// The same bytes are fed in pieces of every size from 1 to the whole length, so cuts fall inside
// every escape and multi-byte sequence. Each result must equal the single AppendJsonString call.
TEST(JsonStringWriter, GivesTheSameTextWhereverThePiecesAreCut) {
    const std::string bytes = std::string("a\"\\\n\x01\x7f\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80\x80\xe3\x81 ") +
                              "\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf\xe3\x81";
    std::string whole;
    AppendJsonString(whole, bytes);
    for (std::size_t step = 1; step <= bytes.size(); ++step) {
        std::string out;
        TJsonStringWriter writer;
        writer.Begin(out);
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            writer.Add(out, std::string_view(bytes).substr(at, step));
        }
        writer.End(out);
        EXPECT_EQ(out, whole) << "pieces of " << step;
    }
}

}  // namespace
