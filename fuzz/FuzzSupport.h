// Helpers shared by the fuzz targets: streams over the input, a scratch folder,
// and a check that stops the run with a message the fuzzer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Stops the run when a property that must hold does not.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

namespace FuzzSupport {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A read-only stream over a copy of the bytes, closed on destruction.
class TMemoryStream {
public:
    explicit TMemoryStream(std::string_view bytes) : copy(bytes) {
        // fmemopen refuses an empty buffer; /dev/null is an empty stream too.
        stream = copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(&copy[0], copy.size(), "rb");
        FUZZ_CHECK(stream != nullptr);
    }
    ~TMemoryStream() { std::fclose(stream); }
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    std::FILE* Get() const { return stream; }

private:
    std::string copy;
    std::FILE* stream;
};

// A scratch folder for this process (in memory where /dev/shm allows), made on
// first use and removed with what was put in it when the process ends.
class TScratch {
public:
    static TScratch& Get() {
        static TScratch scratch;
        return scratch;
    }

    // The path of a file in the folder; remembered for the cleanup.
    std::string PathOf(const std::string& name) {
        std::string path = folder + "/" + name;
        for (const std::string& known : names) {
            if (known == path) {
                return path;
            }
        }
        names.push_back(path);
        return path;
    }

    // Replaces the file's contents with the bytes.
    std::string Write(const std::string& name, std::string_view bytes) {
        std::string path = PathOf(name);
        int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        FUZZ_CHECK(descriptor >= 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
            FUZZ_CHECK(wrote > 0);
            done += static_cast<std::size_t>(wrote);
        }
        FUZZ_CHECK(close(descriptor) == 0);
        return path;
    }

    ~TScratch() {
        for (const std::string& path : names) {
            unlink(path.c_str());
        }
        rmdir(folder.c_str());
    }

private:
    TScratch() {
        struct stat status;
        const char* base = stat("/dev/shm", &status) == 0 && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
        if (base == nullptr) {
            base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
        }
        folder = std::string(base) + "/genzov-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(&folder[0]) != nullptr);
    }

    std::string folder;
    std::vector<std::string> names;
};

// Sends standard output, where messages go, to /dev/null.
inline void SilenceStandardOutput() { FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr); }

}  // namespace FuzzSupport
