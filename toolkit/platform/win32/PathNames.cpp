#include <cstring>

#include "toolkit/platform/PathNames.h"
#include "toolkit/platform/Win32.h"

namespace TNux {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Where the last component of path begins. The shell's helpers take only '\\' as a
// separator, while Windows and build tools pass '/' as well.
const char* LastComponent(const char* path) {
    const char* component = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (IsSeparator(*at) && at[1] != '\0' && !IsSeparator(at[1])) {
            component = at + 1;
        }
    }
    return component;
}

}  // namespace

char* FindFileName(const char* path) { return PathFindFileNameA(LastComponent(path)); }

char* FindExtension(const char* path) {
    const char* component = LastComponent(path);
    // A component of separators alone ("dir/") has no extension.
    for (const char* at = component; *at != '\0'; ++at) {
        if (IsSeparator(*at)) {
            return const_cast<char*>(at + std::strlen(at));
        }
    }
    return PathFindExtensionA(component);
}

bool RenameExtension(char* path, const char* extension) {
    char* oldExtension = FindExtension(path);
    std::size_t kept = static_cast<std::size_t>(oldExtension - path);
    if (kept + std::strlen(extension) >= static_cast<std::size_t>(MAX_PATH)) {
        return false;
    }
    return PathRenameExtensionA(const_cast<char*>(LastComponent(path)), extension) != FALSE;
}

}  // namespace TNux
