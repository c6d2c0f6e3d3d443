/*
 * Presents the running program as the only module. GetModuleHandleA and GetModuleFileNameA answer
 * from SelfModule's path, which comes from ExecutablePath once. LoadStringA finds the string's
 * bundle in the module's resources, Japanese first and then any language, decodes the one string
 * and converts it to the locale's codeset. Resources come on first use from an image appended to
 * the program file, or else from the linked-in image.
 */
#include "toolkit/platform/win32-on-posix/Module.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/platform/StringBundle.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"
#include "toolkit/platform/win32-on-posix/DescriptorIo.h"
#include "toolkit/platform/win32-on-posix/NativePath.h"
#include "toolkit/platform/win32-on-posix/RunningProgram.h"

namespace TNux::Posix {

TPosixModule& SelfModule() {
    static TPosixModule module(ExecutablePath());
    return module;
}

bool SameFile(const char* first, const char* second) {
    struct stat a;
    struct stat b;
    return stat(NativePath(first).c_str(), &a) == 0 && stat(NativePath(second).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace TNux::Posix

// Loads once: after any outcome, resources is non-null and the program file is not read again.
// errno is saved so a lookup that succeeds leaves no error behind.
const TNux::Posix::TResourceImage& TPosixModule::Resources() {
    if (resources == nullptr) {
        int error = errno;
        // An empty path gives -1, an invalid descriptor, so the linked image is used.
        TNux::Posix::TDescriptor file(path.empty() ? -1 : TNux::Posix::OpenProgramFile(path));
        // A program file that cannot be read (execute-only, say) still has the
        // resources it was linked with.
        bool appended = file.Valid() && TNux::Posix::ReadAppendedImage(file.Get(), image, nullptr);
        resources = appended ? &image : &TNux::Posix::BuiltinImage();
        errno = error;
    }
    return *resources;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    TPosixModule& self = TNux::Posix::SelfModule();
    if (moduleName == nullptr) {
        return &self;
    }
    // Compares device and inode, so another spelling of the path or a link to the program also
    // names this module.
    if (!self.path.empty() && TNux::Posix::SameFile(moduleName, self.path.c_str())) {
        return &self;
    }
    errno = ENOENT;
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module == nullptr) {
        module = &TNux::Posix::SelfModule();
    }
    if (module->path.empty()) {
        errno = ENOENT;
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        errno = EINVAL;
        return 0;
    }
    // Cut to the buffer as the Win32 call does: the size returned and the last error
    // say that it was cut.
    DWORD length = static_cast<DWORD>(module->path.size());
    // Equal length also cuts, since the NUL needs room. Example: a 10-byte path with size 8 copies
    // 7 bytes and a NUL, then returns 8 with ENAMETOOLONG.
    if (length >= size) {
        std::memcpy(buffer, module->path.data(), size - 1);
        buffer[size - 1] = '\0';
        errno = ENAMETOOLONG;
        return size;
    }
    std::memcpy(buffer, module->path.data(), length);
    buffer[length] = '\0';
    return length;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) {
        errno = EINVAL;
        return 0;
    }
    // Emptied first, so every failure after this point leaves an empty string.
    buffer[0] = '\0';
    if (module == nullptr) {
        module = &TNux::Posix::SelfModule();
    }
    // Resource type 6 holds string tables; 0x0411 is the Japanese language ID. In Find, language 0
    // matches any language.
    constexpr std::uint16_t kStringType = 6;
    constexpr std::uint16_t kJapanese = 0x0411;
    const auto stringId = static_cast<WORD>(id);
    const WORD bundleId = TNux::StringBundleOf(stringId);
    const TNux::Posix::TResourceImage& resources = module->Resources();
    const TNux::Posix::TResourceEntry* bundle = resources.Find(kStringType, bundleId, kJapanese);
    if (bundle == nullptr) {
        bundle = resources.Find(kStringType, bundleId, 0);
    }
    TNux::TWideText text;
    // An empty text counts as none, as it does for the Win32 loader.
    if (bundle == nullptr ||
        !TNux::DecodeStringBundleText(bundle->data.data(), bundle->data.size(), TNux::StringIndexOf(stringId), text) ||
        text.empty()) {
        errno = ENOENT;
        return 0;
    }
    std::string converted = TNux::Posix::WideToLocale(text);
    // Cut to bufferSize - 1 bytes so the NUL fits; the result counts the bytes copied, without the
    // NUL.
    std::size_t length = std::min(converted.size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, converted.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
