// The running program as a module: its file path and its resources.
#pragma once

#include <string>
#include <utility>

#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"

struct TPosixModule {
    explicit TPosixModule(std::string path) : path(std::move(path)) {}

    // Full path of the program file; empty when it cannot be found.
    std::string path;
    // Resources as the module was loaded: read from the program file once, at first use.
    const TNux::Posix::TResourceImage& Resources();

private:
    // The image read from the program file, or the one linked in.
    const TNux::Posix::TResourceImage* resources = nullptr;
    TNux::Posix::TResourceImage image;
};

namespace TNux::Posix {

// The module of the running program.
TPosixModule& SelfModule();

// True when both paths name the same file.
bool SameFile(const char* first, const char* second);

}  // namespace TNux::Posix
