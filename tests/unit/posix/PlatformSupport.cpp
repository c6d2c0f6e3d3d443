/*
 * POSIX helpers for the unit tests: the running program's path, a private scratch directory, a
 * UTF-8 locale check, pass-through text conversion, and program files with an image and trailer
 * appended.
 */
#include "tests/unit/PlatformSupport.h"

#include <filesystem>

#include <stdlib.h>

#include "toolkit/platform/win32-on-posix/Codeset.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"

namespace fs = std::filesystem;

namespace TestSupport {

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

std::string MakeScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "genzov-unit-XXXXXX").string();
    // mkdtemp rewrites the six X's in place, so pattern becomes the new path; an empty string
    // signals failure.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

bool TextsAreComparable() { return TNux::Posix::LocaleIsUtf8(); }

// Every stream reads in text mode through the layer's line reader.
void UseTextMode(std::FILE*) {}

std::string Native(const std::string& utf8) { return utf8; }

std::string WithAppendedImage(const std::string& code, const std::string& image) {
    return code + image + TNux::Posix::MakeTrailer(image.size());
}

}  // namespace TestSupport
