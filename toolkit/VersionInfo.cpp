#include "toolkit/VersionInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "toolkit/Format.h"
#include "toolkit/ModuleInstance.h"

namespace {
constexpr const char* kStringTableKey = "041104b0";
constexpr int kVersionPartSize = 256;
}  // namespace

TVersionInfo::TVersionInfo(HINSTANCE module) {
    // The whole path, however long: a cut one would name another file.
    std::string path = module != nullptr ? TNux::ModuleFileName(module) : std::string();
    if (!path.empty()) {
        Load(path.c_str());
    }
}

TVersionInfo::~TVersionInfo() { std::free(block); }

void TVersionInfo::Load(const char* path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) {
        return;
    }
    void* data = std::malloc(size);
    if (data == nullptr) {
        return;
    }
    if (!GetFileVersionInfoA(path, 0, size, data)) {
        std::free(data);
        return;
    }
    std::free(block);
    block = data;
}

const VS_FIXEDFILEINFO* TVersionInfo::GetFixedFileInfo() const {
    void* value = nullptr;
    UINT length = 0;
    if (block == nullptr || !VerQueryValueA(block, "\\", &value, &length)) {
        return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
}

const char* TVersionInfo::GetStringValue(const char* name) const {
    if (block == nullptr) {
        return nullptr;
    }
    // A path of at most MAX_PATH - 1 characters, as the query takes it.
    std::string subBlock = std::string("\\StringFileInfo\\") + kStringTableKey + "\\" + name;
    subBlock.resize(std::min<std::size_t>(subBlock.size(), MAX_PATH - 1));
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, subBlock.c_str(), &value, &length)) {
        return nullptr;
    }
    return static_cast<const char*>(value);
}

namespace TNux {

std::string GetVersionText(HINSTANCE module, const char* releaseText, const char* betaText, const char* debugText) {
    TVersionInfo info(module);
    // Only the presence of "Comments" counts: a build without it shows no version.
    const char* comments = info.GetStringValue("Comments");
    const VS_FIXEDFILEINFO* fixed = info.GetFixedFileInfo();
    if (comments == nullptr || fixed == nullptr) {
        return std::string();
    }
    // Put together without printf: the banner is all that a usual run formats, and
    // the numbers are 16-bit, so no part can grow past its bound here.
    std::string text = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwProductVersionMS)) +
                       std::to_string(HIWORD(fixed->dwProductVersionLS));
    if (releaseText == nullptr) {
        return text;
    }
    // The release part is cut at 255 characters and the whole at the formatting
    // limit, so long suffix texts cannot make it unbounded.
    std::string releasePart = std::to_string(HIWORD(fixed->dwFileVersionMS));
    if (LOWORD(fixed->dwProductVersionLS) != 0 && betaText != nullptr) {
        releasePart += betaText;
        releasePart += std::to_string(LOWORD(fixed->dwProductVersionLS));
    }
    if ((fixed->dwFileFlags & VS_FF_DEBUG) != 0 && debugText != nullptr) {
        releasePart += debugText;
    }
    releasePart.resize(std::min<std::size_t>(releasePart.size(), kVersionPartSize - 1));
    text += releaseText;
    text += releasePart;
    text.resize(std::min<std::size_t>(text.size(), kFormatScratchSize - 1));
    return text;
}

}  // namespace TNux
