#include "toolkit/ModuleInstance.h"

#include <vector>

TModuleInstance ModuleInstance;

DWORD TModuleInstance::GetFileName(char* buffer, DWORD size) const { return GetModuleFileNameA(handle, buffer, size); }

namespace TNux {

bool GetWholeModuleFileName(HINSTANCE module, char* buffer, DWORD size) {
    DWORD length = GetModuleFileNameA(module, buffer, size);
    if (length == 0) {
        buffer[0] = '\0';
        return false;
    }
    // The call fills the buffer and returns its size when the path is longer.
    if (length >= size) {
        buffer[0] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

std::string ModuleFileName(HINSTANCE module) {
    // Far beyond any path a system hands out.
    constexpr DWORD kLargestPath = 1 << 16;
    for (DWORD size = MAX_PATH; size <= kLargestPath; size *= 2) {
        std::vector<char> buffer(size);
        if (GetWholeModuleFileName(module, buffer.data(), size)) {
            return std::string(buffer.data());
        }
        if (GetLastError() != ERROR_FILENAME_EXCED_RANGE) {
            break;
        }
    }
    return std::string();
}

}  // namespace TNux
