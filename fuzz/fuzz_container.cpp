// The container reader, three ways: the bytes as a file; the bytes as a file whose
// lengths and digest are set right, so that mutations reach the zlib stream; and
// the bytes as a payload that the writer's compression would store, checked
// against a plain split of its records. The reader inflates and checks as a stream:
// run with a small -malloc_limit_mb (fuzz/run.sh), no allocation may follow what a
// field declares or what the stream inflates to.
#include <cstring>
#include <string>

#include <zlib.h>

#include "fuzz/FuzzSupport.h"
#include "reader/ContainerReader.h"
#include "toolkit/platform/Md5.h"

namespace {

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Puts the records that the reader passes on back together, and checks each one;
// unless keep, it only counts their bytes, so that its own memory stays small too.
class TCollector : public ZovReader::TPropertyVisitor {
public:
    explicit TCollector(bool keep) : keep(keep) {}

    void KeyPiece(std::string_view bytes) override {
        FUZZ_CHECK(!inValue);
        keyLength += bytes.size();
        if (keep) {
            key.append(bytes);
        }
    }
    void KeyEnd() override {
        FUZZ_CHECK(!inValue);
        inValue = true;
    }
    void ValuePiece(std::string_view bytes) override {
        FUZZ_CHECK(inValue);
        valueLength += bytes.size();
        if (keep) {
            value.append(bytes);
        }
    }
    void RecordEnd() override {
        FUZZ_CHECK(inValue && keyLength != 0 && valueLength != 0);
        size += keyLength + valueLength + 2;
        if (keep) {
            FUZZ_CHECK(key.find('=') == std::string::npos && key.find('\0') == std::string::npos);
            FUZZ_CHECK(value.find('\0') == std::string::npos);
            FUZZ_CHECK(count == 0 || previous < key);
            payload += key + "=" + value + std::string(1, '\0');
            previous.swap(key);
        }
        key.clear();
        value.clear();
        keyLength = valueLength = 0;
        inValue = false;
        ++count;
    }

    bool keep;
    std::uint64_t keyLength = 0;
    std::uint64_t valueLength = 0;
    std::uint64_t size = 0;
    std::string payload;
    std::string previous;
    std::string key;
    std::string value;
    bool inValue = false;
    std::uint64_t count = 0;
};

bool Read(const std::string& bytes, ZovReader::TContainer& container, ZovReader::TFault& fault,
          std::string* payload = nullptr) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bool sound = ZovReader::ReadContainer(data, bytes.size(), container, fault);
    FUZZ_CHECK(sound == (fault.reason == ZovReader::TReason::kSound));
    FUZZ_CHECK(sound || !fault.text.empty());
    if (sound) {
        // The second pass, as zovdump shows a container, gives the same verdict and
        // exactly the payload's records.
        TCollector collector(payload != nullptr);
        ZovReader::TFault again;
        FUZZ_CHECK(ZovReader::ReadContainer(data, bytes.size(), container, again, &collector));
        FUZZ_CHECK(collector.count == container.propertyCount);
        FUZZ_CHECK(collector.size == container.uncompressedLength);
        if (payload != nullptr) {
            *payload = collector.payload;
        }
    }
    // A file read only in part is never sound.
    FUZZ_CHECK(!ZovReader::ReadContainer(data, bytes.size(), container, fault, nullptr, true));
    return sound;
}

// The bytes with the header length, the ZOV body length and digest made to fit.
std::string WithLengthsSet(std::string bytes) {
    if (bytes.size() < 76) {
        return bytes;
    }
    PutU32(bytes, 32, static_cast<std::uint32_t>(bytes.size() - 36));
    std::uint32_t stored = GetU32(bytes, 48);
    if (stored > bytes.size() - 76) {
        stored = static_cast<std::uint32_t>(bytes.size() - 76);
        PutU32(bytes, 48, stored);
    }
    PutU32(bytes, 44, 28 + stored);
    unsigned char digest[16];
    TNux::ComputeMd5(bytes.data() + 76, stored, digest);
    std::memcpy(&bytes[56], digest, sizeof digest);
    return bytes;
}

// A whole container around the payload, as the writer builds it.
std::string ContainerOf(std::string_view payload) {
    uLongf bound = compressBound(static_cast<uLong>(payload.size()));
    std::string compressed(bound, '\0');
    FUZZ_CHECK(compress2(reinterpret_cast<Bytef*>(&compressed[0]), &bound,
                         reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
                         Z_DEFAULT_COMPRESSION) == Z_OK);
    compressed.resize(bound);
    std::string bytes(76, '\0');
    std::memcpy(&bytes[0], ZovFormat::kIdentification, ZovFormat::kIdentificationSize);
    PutU32(bytes, 36, ZovFormat::kZovTag);
    PutU32(bytes, 40, ~ZovFormat::kZovTag);
    PutU32(bytes, 44, static_cast<std::uint32_t>(28 + compressed.size()));
    PutU32(bytes, 48, static_cast<std::uint32_t>(compressed.size()));
    unsigned char digest[16];
    TNux::ComputeMd5(compressed.data(), compressed.size(), digest);
    std::memcpy(&bytes[56], digest, sizeof digest);
    PutU32(bytes, 72, static_cast<std::uint32_t>(payload.size()));
    bytes += compressed;
    std::string end(12, '\0');
    PutU32(end, 0, ZovFormat::kEndTag);
    PutU32(end, 4, ~ZovFormat::kEndTag);
    bytes += end;
    PutU32(bytes, 32, static_cast<std::uint32_t>(bytes.size() - 36));
    return bytes;
}

// True when the payload is a run of sound records with ascending unique keys.
bool RecordsAreSound(std::string_view payload) {
    std::string_view previous;
    bool first = true;
    while (!payload.empty()) {
        std::size_t end = payload.find('\0');
        if (end == std::string_view::npos) {
            return false;
        }
        std::string_view record = payload.substr(0, end);
        std::size_t equals = record.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == record.size()) {
            return false;
        }
        std::string_view key = record.substr(0, equals);
        if (!first && !(previous < key)) {
            return false;
        }
        previous = key;
        first = false;
        payload.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(FuzzSupport::AsText(data, size));
    ZovReader::TContainer container;
    ZovReader::TFault fault;
    Read(bytes, container, fault);
    Read(WithLengthsSet(bytes), container, fault);

    std::string_view payload = FuzzSupport::AsText(data, size);
    std::string stored;
    bool sound = Read(ContainerOf(payload), container, fault, &stored);
    FUZZ_CHECK(sound == RecordsAreSound(payload));
    FUZZ_CHECK(!sound || stored == payload);
    return 0;
}
