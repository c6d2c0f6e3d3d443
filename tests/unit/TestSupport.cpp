/*
 * Gives the unit tests' shared helpers their bodies: reading bytes and files, making a stream from
 * bytes, inflating a whole zlib stream, the program's expected message texts, argument vectors,
 * and the fixtures that skip a test or make a scratch directory. The parts that differ by platform
 * come from PlatformSupport.
 */
#include "tests/unit/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include <zlib.h>

#include "tests/unit/PlatformSupport.h"

namespace fs = std::filesystem;

namespace TestSupport {

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    // Bytes are joined low byte first, so "\x01\x02\x00\x00" reads as 0x0201.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream bad, so both iterators meet at once and the
    // result is empty.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::FILE* StreamOf(const std::string& bytes) {
    // The bytes are written before text mode is set and the stream is rewound, so NUL bytes go in
    // unchanged and reading starts at the first byte.
    std::FILE* stream = std::tmpfile();
    if (stream != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::rewind(stream);
        UseTextMode(stream);
    }
    return stream;
}

bool InflateWhole(const std::string& compressed, std::string& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    out.clear();
    int result = Z_OK;
    // A Z_BUF_ERROR, as when the input runs out before the stream ends, ends the loop without
    // Z_STREAM_END, so the answer is false; bytes left over after the end also give false.
    while (result == Z_OK) {
        char buffer[4096];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

std::string CatalogSourcePath() {
    // Three parents up from tests/unit/TestSupport.cpp is the source root.
    fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
    return (root / "resources" / "strings.ja.txt").string();
}

std::string CannotOpenMessage(const std::string& path, int code) {
    // Only the fixed texts go through Native; the path is inserted as given.
    return Native("Zov ") + path + Native("が開けないよ(" + std::to_string(code) + ")\n");
}

std::string WriteFailedMessage(const std::string& path, int code) {
    return Native("Zov ") + path +
           Native("への出力ファイルへの書き込みでエラーが起きたよ(" + std::to_string(code) + ")\n");
}

Pairs Contents(const PropertyMap& map) {
    Pairs pairs;
    map.Visit([&](std::string_view key, std::string_view value) { pairs.emplace_back(key, value); });
    return pairs;
}

namespace {

// Marks the running test skipped unless the locale's codeset is UTF-8; returns to
// the caller either way.
void SkipUnlessUtf8Locale() {
    // GTEST_SKIP returns only from this helper, so a caller must check IsSkipped before doing its
    // own work.
    if (!TextsAreComparable()) {
        GTEST_SKIP() << "the locale's codeset is not UTF-8";
    }
}

}  // namespace

void Utf8LocaleTest::SetUp() { SkipUnlessUtf8Locale(); }

void ScratchDirTest::SetUp() {
    dir = MakeScratchDirectory();
    ASSERT_FALSE(dir.empty());
}

void ScratchDirTest::TearDown() {
    if (!dir.empty()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

void Utf8ScratchDirTest::SetUp() {
    SkipUnlessUtf8Locale();
    // Without this check, ScratchDirTest::SetUp would still make a directory for a skipped test.
    if (!IsSkipped()) {
        ScratchDirTest::SetUp();
    }
}

// argv points into the strings of storage, so the pointers are taken only after storage is
// complete, and storage must not change afterwards. Count leaves out the closing null.
TArguments::TArguments(const std::vector<std::string>& arguments) : storage{"/usr/local/bin/genzov"} {
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
}

}  // namespace TestSupport
