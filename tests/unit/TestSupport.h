// Helpers that several unit test files share.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "generator/PropertyMap.h"
#include "tests/unit/PlatformSupport.h"

namespace TestSupport {

// A small, fixed random sequence for generated inputs: each call gives the next
// number below 2^16.
class TRandom {
public:
    explicit TRandom(std::uint32_t seed) : state(seed) {}
    std::uint32_t operator()() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    }

private:
    std::uint32_t state;
};

// The container's layout as the tests know it, written down apart from the
// program's own, so that a wrong value there shows.
constexpr std::size_t kFileHeaderSize = 36;
constexpr std::size_t kPropertiesChunkHeaderSize = 40;
constexpr std::size_t kChunkFrameSize = 12;
constexpr std::size_t kContainerOverhead = 36 + 40 + 12;
constexpr char kIdentification[] = "Uniform Plim File Format 1.00";
constexpr std::size_t kIdentificationSize = 29;
constexpr std::uint32_t kZovTag = 0x00564F5A;  // "ZOV\0"
constexpr std::uint32_t kEndTag = 0x00444E45;  // "END\0"

// The little-endian 32-bit number at the offset; the caller makes sure that four
// bytes are there.
std::uint32_t U32(const std::string& bytes, std::size_t at);

// The whole file as bytes; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// A temporary stream that holds the bytes (NUL bytes included), positioned at the
// start; null when no temporary file can be made. The caller closes it.
std::FILE* StreamOf(const std::string& bytes);

// Inflates one zlib stream into out. True only when the stream ends exactly where
// the compressed bytes end.
bool InflateWhole(const std::string& compressed, std::string& out);

// The resource source the program's string table is built from.
std::string CatalogSourcePath();

// What TNux::kMessageCannotOpenFile prints for the path and the error code.
std::string CannotOpenMessage(const std::string& path, int code);

// What TNux::kMessageWriteFailed prints for the path and the error code.
std::string WriteFailedMessage(const std::string& path, int code);

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An argument vector as a program gets it: argv[0] names genzov, the arguments
// follow, and a null ends it.
class TArguments {
public:
    explicit TArguments(const std::vector<std::string>& arguments);
    int Count() const { return static_cast<int>(storage.size()); }
    char** Vector() { return argv.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> argv;
};

// Every key and value of the map, in the order Visit gives them.
Pairs Contents(const PropertyMap& map);

// A fixture whose tests are skipped unless the program's texts can be compared
// (TextsAreComparable): under a UTF-8 locale on POSIX, code page 932 on Windows.
class Utf8LocaleTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// A fixture with a fresh directory, dir, under the system's temporary directory;
// the directory and all it holds go after the test.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;
};

// ScratchDirTest whose tests are skipped, with no directory made, unless the
// program's texts can be compared.
class Utf8ScratchDirTest : public ScratchDirTest {
protected:
    void SetUp() override;
};

}  // namespace TestSupport
