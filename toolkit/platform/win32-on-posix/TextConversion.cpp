// MultiByteToWideChar and WideCharToMultiByte for the ANSI code page, which on POSIX
// systems is the locale's codeset.
#include <cerrno>
#include <cstring>
#include <string>

#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"

namespace {

// A size of -1 means a NUL-terminated input whose NUL is converted too.
template <typename Char>
std::basic_string<Char> Input(const Char* text, int size) {
    // A non-negative size takes exactly that many units, NULs included, so a size of 3 over "ab\0"
    // converts three units.
    if (size >= 0) {
        return std::basic_string<Char>(text, static_cast<std::size_t>(size));
    }
    std::size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    // The NUL is kept in the input, so "ab" with size -1 converts three units and the returned
    // count includes the NUL.
    return std::basic_string<Char>(text, length + 1);
}

template <typename Char>
int Output(const std::basic_string<Char>& converted, Char* out, int outSize) {
    // An outSize of 0 only asks for the length needed: nothing is written, and out may be null.
    if (outSize == 0) {
        return static_cast<int>(converted.size());
    }
    // A buffer too small gets nothing, not a partial result: the call returns 0 with errno set to
    // ENOBUFS.
    if (out == nullptr || converted.size() > static_cast<std::size_t>(outSize)) {
        errno = ENOBUFS;
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return static_cast<int>(converted.size());
}

}  // namespace

// The code page and flags are ignored, since every conversion goes through the locale's codeset.
int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int size, WCHAR* wide, int wideSize) {
    if (text == nullptr) {
        errno = EINVAL;
        return 0;
    }
    std::string input = Input(text, size);
    std::u16string converted;
    // A failed conversion returns 0 and leaves wide untouched.
    if (!TNux::Posix::LocaleToWide(input.data(), input.size(), converted)) {
        return 0;
    }
    return Output(converted, wide, wideSize);
}

int WideCharToMultiByte(UINT, DWORD, const WCHAR* wide, int wideSize, LPSTR text, int size, LPCSTR, BOOL* usedDefault) {
    if (wide == nullptr) {
        errno = EINVAL;
        return 0;
    }
    std::string converted = TNux::Posix::WideToLocale(Input(wide, wideSize));
    // usedDefault is set to FALSE whatever WideToLocale did, and the default character argument is
    // never read.
    if (usedDefault != nullptr) {
        *usedDefault = FALSE;
    }
    return Output(converted, text, size);
}
