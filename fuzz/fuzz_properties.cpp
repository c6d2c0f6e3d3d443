// The property reader with its text-mode layer. The line reader is checked against
// a plain model of text mode; every property read must keep the source format's
// promises; a named file read in two parts gives what one reading gives; and the
// properties written back as source lines must read back the same.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "generator/PropertySource.h"
#include "toolkit/platform/TextStream.h"
#include "zovdump/SourceLine.h"

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Text mode as a model: CR LF becomes LF, a 0x1A byte ends the text.
std::string TextModeOf(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    return text;
}

void CheckLineReader(std::string_view bytes, int bufferSize) {
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
    FuzzSupport::TMemoryStream stream(bytes);
    std::string joined;
    bool hasNul = bytes.find('\0') != std::string_view::npos;
    while (TNux::ReadTextLine(buffer.data(), bufferSize, stream.Get()) != nullptr) {
        std::size_t length = std::strlen(buffer.data());
        FUZZ_CHECK(static_cast<int>(length) <= bufferSize - 1);
        FUZZ_CHECK(hasNul || length > 0);
        joined.append(buffer.data(), length);
    }
    // With NUL bytes in the input the line's length cannot be told; without them
    // the lines join to the model's text.
    FUZZ_CHECK(hasNul || joined == TextModeOf(bytes));
}

TPairs Read(std::string_view bytes) {
    FuzzSupport::TMemoryStream stream(bytes);
    PropertyMap properties;
    ReadProperties(stream.Get(), properties);
    TPairs pairs;
    properties.Visit([&pairs](std::string_view key, std::string_view value) {
        pairs.emplace_back(std::string(key), std::string(value));
    });
    FUZZ_CHECK(pairs.size() == properties.Count());
    for (const auto& [key, value] : pairs) {
        FUZZ_CHECK(properties.Get(key) == value);
    }
    return pairs;
}

// The same bytes as a named source, read in two parts wherever they can be split.
TPairs ReadInParts(std::string_view bytes) {
    std::FILE* stream = TNux::OpenTextFile(FuzzSupport::TScratch::Get().Write("source.txt", bytes).c_str());
    FUZZ_CHECK(stream != nullptr);
    PropertyMap properties;
    FUZZ_CHECK(ReadNamedSource(stream, properties, 0));
    std::fclose(stream);
    TPairs pairs;
    properties.Visit([&pairs](std::string_view key, std::string_view value) {
        pairs.emplace_back(std::string(key), std::string(value));
    });
    return pairs;
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

void CheckPromises(const TPairs& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::string& key = pairs[i].first;
        const std::string& value = pairs[i].second;
        FUZZ_CHECK(!key.empty() && !value.empty());
        FUZZ_CHECK(key.find_first_of(std::string("\n#=\0", 4)) == std::string::npos);
        FUZZ_CHECK(value.find_first_of(std::string("\n#\0", 3)) == std::string::npos);
        FUZZ_CHECK(!IsBlankByte(key.front()) && !IsBlankByte(key.back()));
        FUZZ_CHECK(!IsBlankByte(value.front()) && !IsBlankByte(value.back()));
        FUZZ_CHECK(key.size() + value.size() <= 1022);
        // Unsigned byte order, each key once.
        FUZZ_CHECK(i == 0 || std::string_view(pairs[i - 1].first) < std::string_view(key));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = FuzzSupport::AsText(data, size);
    CheckLineReader(bytes, kPropertyLineBufferSize);
    CheckLineReader(bytes, size > 0 ? 2 + data[0] % 14 : 2);

    TPairs pairs = Read(bytes);
    CheckPromises(pairs);
    FUZZ_CHECK(ReadInParts(bytes) == pairs);

    // Written back as source lines, every property genzov reads reads back alike.
    std::string source;
    if (!pairs.empty() && NeedsLeadingEmptyLine(pairs.front().first)) {
        source += '\n';
    }
    for (const auto& [key, value] : pairs) {
        FUZZ_CHECK(AppendSourceLine(source, key, value) == TLineProblem::kNone);
    }
    FUZZ_CHECK(Read(source) == pairs);
    return 0;
}
