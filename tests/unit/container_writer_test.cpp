/*
 * Tests the container writer against files in a scratch directory. Each writer call writes through
 * a TFile, and the bytes read back are checked field by field, with the compressed payload
 * inflated and compared with key=value records in sorted order. WriteContainer calls the writers
 * in sequence: a zero-length header, the properties chunk, the end chunk, then the real header
 * over the first 36 bytes. Further tests cover byte-identical reruns, compression started ahead of
 * the write, and that every writer throws a TFileErrorNumber carrying the errno of the failed
 * write.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/ContainerWriter.h"
#include "generator/PropertyMap.h"
#include "toolkit/Error.h"
#include "toolkit/File.h"
#include "toolkit/platform/Md5.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"

#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::InflateWhole;
using TestSupport::kChunkFrameSize;
using TestSupport::kContainerOverhead;
using TestSupport::kFileHeaderSize;
using TestSupport::kPropertiesChunkHeaderSize;
using TestSupport::ReadAll;
using TestSupport::U32;
using TestSupport::WriteFailedMessage;

// Returns the digest as a raw byte string of kMd5DigestSize bytes, so it compares directly with
// the digest field cut from the file.
std::string Md5(const std::string& bytes) {
    unsigned char digest[TNux::kMd5DigestSize];
    TNux::ComputeMd5(bytes.data(), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// Checks a properties chunk at the offset; gives its inflated payload.
void CheckPropertiesChunk(const std::string& bytes, std::size_t at, std::string& payload) {
    // The header must be present before any field is read. A failing ASSERT returns from this
    // helper only, leaving the caller with an empty payload.
    ASSERT_GE(bytes.size(), at + kPropertiesChunkHeaderSize);
    EXPECT_EQ(bytes.substr(at, 4), std::string("ZOV\0", 4));
    EXPECT_EQ(U32(bytes, at + 4), 0xFFA9B0A5u);
    // Field offsets within the chunk: tag 0, check value 4, chunk length 8, compressed size 12, a
    // zero word 16, digest 20, inflated size 36. The length covers the 28 bytes from offset 12 on
    // plus the compressed data.
    std::uint32_t compressedSize = U32(bytes, at + 12);
    EXPECT_EQ(U32(bytes, at + 8), 28 + compressedSize);
    EXPECT_EQ(U32(bytes, at + 16), 0u);
    // Checked before substr so a short file fails here instead of giving a truncated slice whose
    // digest merely mismatches.
    ASSERT_GE(bytes.size(), at + kPropertiesChunkHeaderSize + compressedSize);
    std::string compressed = bytes.substr(at + kPropertiesChunkHeaderSize, compressedSize);
    EXPECT_EQ(bytes.substr(at + 20, 16), Md5(compressed));
    ASSERT_GE(compressed.size(), 2u);
    EXPECT_EQ(compressed.substr(0, 2), "\x78\x9C");
    ASSERT_TRUE(InflateWhole(compressed, payload));
    EXPECT_EQ(U32(bytes, at + 36), payload.size());
}

// Each test gets a fresh scratch directory, and path names out.zov inside it.
class ContainerWriterTest : public TestSupport::ScratchDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchDirTest::SetUp());
        path = dir + "/out.zov";
    }

    // CREATE_ALWAYS truncates any earlier content. A failed open is recorded as a test failure,
    // but the object is still returned.
    std::unique_ptr<TFile> Create() {
        auto file =
            std::make_unique<TFile>(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file->Handle(), nullptr);
        return file;
    }

    // The whole container for the properties, as the output stage writes it.
    std::string WriteContainer(const PropertyMap& properties) {
        std::unique_ptr<TFile> file = Create();
        EXPECT_TRUE(WriteEmptyFileHeader(*file, path.c_str()));
        EXPECT_TRUE(WritePropertiesChunk(*file, path.c_str(), properties));
        EXPECT_TRUE(WriteEndChunk(*file, path.c_str()));
        // Run last so the header length can count the chunks already written. The empty header
        // only reserved the 36 bytes.
        EXPECT_TRUE(WriteFileHeader(*file, path.c_str()));
        EXPECT_TRUE(file->Close());
        return ReadAll(path);
    }

    std::string path;
};

// Properties are set out of key order and must come back sorted. With n the compressed size, the
// file is 36 + 40 + n + 12 bytes. The header length is therefore 52 + n and the end chunk starts
// at 76 + n.
TEST_F(ContainerWriterTest, SmallestValidSetGivesTheDocumentedLayout) {
    PropertyMap properties;
    properties.Set("vendor", "c");
    properties.Set("name", "a");
    properties.Set("type", "b");
    std::string bytes = WriteContainer(properties);

    ASSERT_GE(bytes.size(), kContainerOverhead);
    const std::size_t n = bytes.size() - kContainerOverhead;
    EXPECT_EQ(bytes.substr(0, 32), std::string("Uniform Plim File Format 1.00\0\0\0", 32));
    EXPECT_EQ(U32(bytes, 32), 52 + n);

    std::string payload;
    CheckPropertiesChunk(bytes, kFileHeaderSize, payload);
    EXPECT_EQ(U32(bytes, 48), n);
    EXPECT_EQ(payload, std::string("name=a\0type=b\0vendor=c\0", 23));

    const std::size_t end = 76 + n;
    EXPECT_EQ(bytes.substr(end, 4), std::string("END\0", 4));
    EXPECT_EQ(U32(bytes, end + 4), 0xFFBBB1BAu);
    EXPECT_EQ(U32(bytes, end + 8), 0u);
    EXPECT_EQ(bytes.size(), end + kChunkFrameSize);
}

// Cases show records sorted by unsigned byte and by letter case: "Name" precedes "name", and high
// bytes follow "z". A repeated Set replaces the value, and a value may itself hold '='.
TEST_F(ContainerWriterTest, PayloadHoldsOneRecordPerPropertyInKeyOrder) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> sets;
        std::string payload;
    } cases[] = {
        {"no properties", {}, ""},
        {"case-distinct keys", {{"name", "y"}, {"Name", "x"}}, std::string("Name=x\0name=y\0", 14)},
        {"value holding equals", {{"k", "a=b"}}, std::string("k=a=b\0", 6)},
        {"high bytes unchanged",
         {{"\x82\xA0", "\x82\xA2\xFF"}, {"z", "1"}},
         std::string("z=1\0\x82\xA0=\x82\xA2\xFF\0", 11)},
        {"replaced value", {{"k", "old"}, {"k", "new"}}, std::string("k=new\0", 6)},
        {"records larger than the compressor takes at a time",
         {{"b", std::string(200000, 'v')}, {"a", "1"}, {"c", std::string(70000, 'w')}},
         std::string("a=1\0", 4) + "b=" + std::string(200000, 'v') + std::string(1, '\0') +
             "c=" + std::string(70000, 'w') + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyMap properties;
        for (const auto& [key, value] : c.sets) {
            properties.Set(key, value);
        }
        std::unique_ptr<TFile> file = Create();
        EXPECT_TRUE(WritePropertiesChunk(*file, path.c_str(), properties));
        ASSERT_TRUE(file->Close());
        std::string bytes = ReadAll(path);
        std::string payload;
        CheckPropertiesChunk(bytes, 0, payload);
        EXPECT_EQ(payload, c.payload);
        // The chunk is written alone here, so the file must end right after the compressed data.
        EXPECT_EQ(bytes.size(), kPropertiesChunkHeaderSize + U32(bytes, 12));
    }
}

TEST_F(ContainerWriterTest, CompressedPayloadLongerThanOneBufferStepIsStoredExactly) {
    // Values of pseudo-random letters compress poorly, so the compressed form
    // spans many 1024-byte steps, or many of the blocks the output is written in
    // (the writer reuses them over and over).
    const struct {
        int count;
        std::size_t atLeast;
    } cases[] = {{400, 8 * 1024}, {16000, 1u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        PropertyMap properties;
        // A fixed linear congruential generator seeded with 1, so every run builds the same
        // values. Each character is one of the 90 bytes from '!' to 'z'.
        std::uint32_t state = 1;
        for (int i = 0; i < c.count; ++i) {
            std::string value;
            for (int j = 0; j < 100; ++j) {
                state = state * 1103515245u + 12345u;
                value.push_back(static_cast<char>('!' + (state >> 16) % 90));
            }
            properties.Set("key" + std::to_string(i), value);
        }
        std::unique_ptr<TFile> file = Create();
        EXPECT_TRUE(WritePropertiesChunk(*file, path.c_str(), properties));
        ASSERT_TRUE(file->Close());
        std::string bytes = ReadAll(path);
        std::string payload;
        CheckPropertiesChunk(bytes, 0, payload);
        std::uint32_t n = U32(bytes, 12);
        EXPECT_GT(n, c.atLeast);
        EXPECT_EQ(bytes.size(), kPropertiesChunkHeaderSize + n);
        std::string expected;
        // The expected payload comes from the map's own record order, so this case checks that the
        // compressed bytes are stored whole, not how records are sorted.
        properties.VisitRecords([&](std::string_view record) { expected.append(record.data(), record.size()); });
        EXPECT_EQ(payload, expected);
    }
}

// The header goes over the first 36 bytes. Its length is the file size minus 36, or 0 when the
// file is not longer than that, so a 100-byte file gives 64. Shorter files grow to 36 bytes, and
// bytes past 36 keep their content.
TEST_F(ContainerWriterTest, FileHeaderCarriesTheLengthAfterItselfAndLeavesThePositionAt36) {
    const struct {
        const char* what;
        std::size_t existing;
        std::uint32_t length;
        std::size_t sizeAfter;
    } cases[] = {
        {"empty file", 0, 0, 36},
        {"shorter than a header", 20, 0, 36},
        {"exactly a header", 36, 0, 36},
        {"longer file", 100, 64, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TFile> file = Create();
        std::string existing(c.existing, 'x');
        DWORD written = 0;
        ASSERT_TRUE(file->Write(existing.data(), static_cast<DWORD>(existing.size()), &written));
        EXPECT_TRUE(WriteFileHeader(*file, path.c_str()));
        // The position ends at 36 whatever the file size, so the next write lands right after the
        // header.
        EXPECT_EQ(file->Seek(0, FILE_CURRENT), 36u);
        ASSERT_TRUE(file->Close());
        std::string bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), c.sizeAfter);
        EXPECT_EQ(bytes.substr(0, 32), std::string("Uniform Plim File Format 1.00\0\0\0", 32));
        EXPECT_EQ(U32(bytes, 32), c.length);
        EXPECT_EQ(bytes.substr(36), std::string(c.sizeAfter - 36, 'x'));
    }
}

TEST_F(ContainerWriterTest, EmptyFileHeaderStartsAFreshFileWithLengthZero) {
    std::unique_ptr<TFile> file = Create();
    EXPECT_TRUE(WriteEmptyFileHeader(*file, path.c_str()));
    EXPECT_EQ(file->Seek(0, FILE_CURRENT), 36u);
    ASSERT_TRUE(file->Close());
    std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 32), std::string("Uniform Plim File Format 1.00\0\0\0", 32));
    EXPECT_EQ(U32(bytes, 32), 0u);
}

// Two writes of the same map must be byte-identical, so the output may depend only on the
// properties.
TEST_F(ContainerWriterTest, SamePropertiesGiveIdenticalFiles) {
    PropertyMap properties;
    properties.Set("name", "genzov");
    properties.Set("vendor", "\x83\x65\x83\x58\x83\x67");
    properties.Set("type", "tool");
    std::string first = WriteContainer(properties);
    std::string second = WriteContainer(properties);
    EXPECT_EQ(first, second);
}

// A large set in scattered key order, with keys set twice, as a source gives it;
// values of pseudo-random letters, so that the compressed form spans many of the
// blocks it is written in.
void FillScattered(PropertyMap& properties, int count) {
    // Seed 7, with the same step as above shifted by 8. Key numbers are drawn modulo count, so
    // some repeat and a later Set replaces the value. The leading letter 'a' + n % 26 scatters the
    // order: n = 27 gives "b.key.27".
    std::uint32_t state = 7;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int i = 0; i < count; ++i) {
        std::uint32_t n = next() % static_cast<std::uint32_t>(count);
        std::string value;
        for (int j = 0; j < 60; ++j) {
            value.push_back(static_cast<char>('!' + next() % 90));
        }
        properties.Set(std::string(1, static_cast<char>('a' + n % 26)) + ".key." + std::to_string(n), value);
    }
}

TEST_F(ContainerWriterTest, CompressionAheadGivesTheSameChunkOrStopsUnseen) {
    // Twice kLeastAhead is large enough that the ahead compression runs (checked below), unlike
    // the one-record set at the end. The plain write without it gives the expected bytes.
    const int count = static_cast<int>(TCompressionAhead::kLeastAhead) * 2;
    PropertyMap plain;
    FillScattered(plain, count);
    std::unique_ptr<TFile> file = Create();
    EXPECT_TRUE(WritePropertiesChunk(*file, path.c_str(), plain));
    ASSERT_TRUE(file->Close());
    const std::string expected = ReadAll(path);
    // More than the blocks the compression can hold before they are written.
    ASSERT_GT(U32(expected, 12), 1u << 20);

    // Each case ends the ahead compression differently. In the two dropped cases it is destroyed
    // before any write, so they only check that destruction ends its work without failure.
    enum class End { Written, WriteFails, DroppedAfterSort, DroppedBeforeSort };
    const struct {
        const char* what;
        End end;
    } cases[] = {
        {"written", End::Written},
        {"write fails", End::WriteFails},
        {"dropped after the sort", End::DroppedAfterSort},
        {"dropped before the sort", End::DroppedBeforeSort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyMap properties;
        FillScattered(properties, count);
        {
            TCompressionAhead ahead(properties);
            EXPECT_TRUE(ahead.Running());
            if (c.end == End::DroppedBeforeSort) {
                continue;
            }
            // Both maps were filled from the same seed, so equal counts mean the same distinct
            // keys.
            EXPECT_EQ(properties.Count(), plain.Count());
            if (c.end == End::DroppedAfterSort) {
                continue;
            }
            if (c.end == End::WriteFails) {
                // /dev/full opens for writing but fails every write with ENOSPC. The error arrives
                // as a thrown pointer, which caught takes ownership of.
                TFile full("/dev/full", GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(full.Handle(), nullptr);
                std::unique_ptr<TNux::TError> caught;
                try {
                    WritePropertiesChunk(full, "/dev/full", properties, &ahead);
                } catch (TNux::TError* error) {
                    caught.reset(error);
                }
                ASSERT_NE(caught, nullptr);
                auto* numbered = dynamic_cast<TNux::TFileErrorNumber*>(caught.get());
                ASSERT_NE(numbered, nullptr);
                EXPECT_EQ(numbered->ErrorCode(), static_cast<DWORD>(ENOSPC));
                continue;
            }
            std::unique_ptr<TFile> aheadFile = Create();
            EXPECT_TRUE(WritePropertiesChunk(*aheadFile, path.c_str(), properties, &ahead));
            ASSERT_TRUE(aheadFile->Close());
        }
        // Reached only for the written case. Output produced with compression ahead must match the
        // plain write byte for byte.
        EXPECT_EQ(ReadAll(path), expected);
    }
    // A small set is compressed where it is written.
    PropertyMap small;
    small.Set("name", "x");
    // One record is too few to start the ahead compression, so the chunk would be compressed while
    // it is written.
    TCompressionAhead ahead(small);
    EXPECT_FALSE(ahead.Running());
}

using Writer = bool (*)(TFile&, const char*, const PropertyMap&);

// Each of the four writers is run against a file opened read-only (EBADF) and against /dev/full
// (ENOSPC). Each must throw a TNux::TError pointer that is a TFileErrorNumber carrying that errno.
TEST_F(ContainerWriterTest, EveryFailedWriteIsThrownAsAFileErrorNumber) {
    const struct {
        const char* what;
        Writer write;
    } writers[] = {
        {"file header", [](TFile& f, const char* p, const PropertyMap&) { return WriteFileHeader(f, p); }},
        {"empty file header", [](TFile& f, const char* p, const PropertyMap&) { return WriteEmptyFileHeader(f, p); }},
        {"properties chunk",
         [](TFile& f, const char* p, const PropertyMap& m) { return WritePropertiesChunk(f, p, m); }},
        {"end chunk", [](TFile& f, const char* p, const PropertyMap&) { return WriteEndChunk(f, p); }},
    };
    Create();  // the file to open read-only below
    PropertyMap properties;
    properties.Set("name", "x");
    const struct {
        const char* what;
        std::string path;
        DWORD access;
        DWORD error;
    } targets[] = {
        {"file opened for reading", path, GENERIC_READ, EBADF},
        {"full device", "/dev/full", GENERIC_WRITE, ENOSPC},
    };
    for (const auto& target : targets) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(target.what) + ", " + writer.what);
            // OPEN_EXISTING reopens the file Create made instead of replacing it. A failed open is
            // recorded and the pair skipped.
            TFile file(target.path.c_str(), target.access, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
            if (file.Handle() == nullptr) {
                ADD_FAILURE() << "cannot open " << target.path;
                continue;
            }
            std::unique_ptr<TNux::TError> caught;
            try {
                writer.write(file, target.path.c_str(), properties);
            } catch (TNux::TError* error) {
                caught.reset(error);
            }
            ASSERT_NE(caught, nullptr);
            auto* numbered = dynamic_cast<TNux::TFileErrorNumber*>(caught.get());
            ASSERT_NE(numbered, nullptr);
            EXPECT_EQ(numbered->ErrorCode(), target.error);
            // Report prints the message. Its text is compared only under a UTF-8 locale; elsewhere
            // only the code is checked.
            testing::internal::CaptureStdout();
            caught->Report();
            std::string printed = testing::internal::GetCapturedStdout();
            if (TNux::Posix::LocaleIsUtf8()) {
                EXPECT_EQ(printed, WriteFailedMessage(target.path, static_cast<int>(target.error)));
            }
        }
    }
}

}  // namespace
