/*
 * Windows helpers for the unit tests: the running program's path, a fresh scratch directory under
 * the temporary directory, a check that the ANSI code page is 932 or UTF-8, text mode for a
 * stream, and UTF-8 to ANSI conversion.
 */
#include "tests/unit/PlatformSupport.h"

#include <fcntl.h>
#include <io.h>

#include <filesystem>
#include <system_error>

#include "toolkit/platform/Win32.h"

namespace fs = std::filesystem;

namespace TestSupport {

std::string SelfPath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means the path was cut short, so that case and a failure
    // both give the empty string.
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string MakeScratchDirectory() {
    fs::path base = fs::temp_directory_path();
    // create_directory reports false for a name that already exists, so the next attempt number is
    // tried; after 1000 taken names the empty string is returned.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        std::string name = "genzov-unit-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        std::error_code error;
        if (fs::create_directory(base / name, error)) {
            // Forward slashes, like the paths the tests join to it.
            return (base / name).generic_string();
        }
    }
    return std::string();
}

bool TextsAreComparable() { return GetACP() == 932 || GetACP() == CP_UTF8; }

void UseTextMode(std::FILE* stream) { _setmode(_fileno(stream), _O_TEXT); }

// Goes through UTF-16, and each conversion is called first for its size and then to fill.
std::string Native(const std::string& utf8) {
    int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], wideSize);
    int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, &text[0], size, nullptr, nullptr);
    return text;
}

}  // namespace TestSupport
