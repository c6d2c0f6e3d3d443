// The running program's own file, as the module functions and the file checks need it.
#include "toolkit/platform/win32-on-posix/RunningProgram.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#ifdef __linux__
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#endif

#include "toolkit/platform/win32-on-posix/DescriptorIo.h"

namespace TNux::Posix {

namespace {

// The program file as ExecutablePath's check opened it, until OpenProgramFile
// hands it over.
int heldFile = -1;

#ifdef __linux__
// The running image's note segment that holds its GNU build ID, as loaded.
struct TBuildIdSegment {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::uint64_t fileOffset = 0;
};

// Whether the notes (a note segment, aligned to alignment) hold a GNU build ID.
// Each note's name and description start at the next multiple of the alignment.
bool HoldsBuildId(const unsigned char* notes, std::size_t size, std::size_t alignment) {
    const auto align = [alignment](std::size_t at) { return (at + alignment - 1) / alignment * alignment; };
    std::size_t at = 0;
    while (at < size && size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        const std::size_t name = at + sizeof header;
        if (header.n_namesz > size - name) {
            return false;
        }
        const std::size_t description = align(name + header.n_namesz);
        if (description > size || header.n_descsz > size - description) {
            return false;
        }
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0 &&
            header.n_descsz > 0) {
            return true;
        }
        at = align(description + header.n_descsz);
    }
    return false;
}

bool FindBuildIdSegment(TBuildIdSegment& found) {
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const std::size_t count = getauxval(AT_PHNUM);
    if (headers == nullptr) {
        return false;
    }
    // Where the image lies against the addresses its file gives.
    std::uintptr_t bias = 0;
    bool located = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_PHDR) {
            bias = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr;
            located = true;
        }
    }
    for (std::size_t i = 0; located && i < count; ++i) {
        const ElfW(Phdr)& segment = headers[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(bias + segment.p_vaddr);
        const std::size_t alignment = segment.p_align == 8 ? 8 : 4;
        if (segment.p_type == PT_NOTE && HoldsBuildId(bytes, segment.p_filesz, alignment)) {
            found = {bytes, static_cast<std::size_t>(segment.p_filesz), static_cast<std::uint64_t>(segment.p_offset)};
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

std::string VerifiedImagePath(const char* execPath, int* keptFile) {
#ifdef __linux__
    TBuildIdSegment segment;
    constexpr std::size_t kLargestSegment = 1024;
    char resolved[PATH_MAX];
    if (execPath == nullptr || execPath[0] != '/' || !FindBuildIdSegment(segment) || segment.size > kLargestSegment ||
        realpath(execPath, resolved) == nullptr) {
        return std::string();
    }
    TDescriptor file(open(resolved, O_RDONLY | O_CLOEXEC));
    unsigned char bytes[kLargestSegment];
    if (!file.Valid() || !ReadAt(file.Get(), bytes, segment.size, segment.fileOffset) ||
        std::memcmp(bytes, segment.bytes, segment.size) != 0) {
        return std::string();
    }
    if (keptFile != nullptr) {
        *keptFile = file.Release();
    }
    return resolved;
#else
    (void)execPath;
    (void)keptFile;
    return std::string();
#endif
}

const std::string& ExecutablePath() {
    static const std::string path = [] {
#ifdef __APPLE__
        char raw[PATH_MAX];
        uint32_t size = sizeof raw;
        char resolved[PATH_MAX];
        if (_NSGetExecutablePath(raw, &size) == 0 && realpath(raw, resolved) != nullptr) {
            return std::string(resolved);
        }
        return std::string();
#else
#ifdef __linux__
        const int error = errno;
        // The path the program was started by, where it still names this image,
        // spares the look into /proc, which costs a short run a few percent of
        // its time.
        std::string verified = VerifiedImagePath(reinterpret_cast<const char*>(getauxval(AT_EXECFN)), &heldFile);
        errno = error;
        if (!verified.empty()) {
            return verified;
        }
#endif
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
#endif
    }();
    return path;
}

int OpenProgramFile(const std::string& path) {
    if (heldFile >= 0 && path == ExecutablePath()) {
        const int file = heldFile;
        heldFile = -1;
        return file;
    }
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool IsRunningProgram(const struct stat& status) {
#ifdef __linux__
    // The link follows to the running image itself, whatever became of its name.
    struct stat running;
    if (stat("/proc/self/exe", &running) != 0) {
        return false;
    }
#else
    // Elsewhere: the file under the program's path when the path was looked up.
    static struct stat running;
    static const bool known = !ExecutablePath().empty() && stat(ExecutablePath().c_str(), &running) == 0;
    if (!known) {
        return false;
    }
#endif
    return running.st_dev == status.st_dev && running.st_ino == status.st_ino;
}

}  // namespace TNux::Posix
