#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/PathNames.h"
#include "platform/Win32.h"
#include "platform/posix/NativePath.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace TNux::Posix {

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
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
#endif
    }();
    return path;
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

std::string NativePath(const char* name) {
    std::string path(name != nullptr ? name : "");
    // The program's own path comes from the system, not from the user: a backslash
    // in it is part of a name. So is one in the program's directory, before a name
    // built beside the program.
    const std::string& program = ExecutablePath();
    std::size_t kept = 0;
    std::size_t slash = program.rfind('/');
    if (path == program) {
        kept = path.size();
    } else if (slash != std::string::npos && path.compare(0, slash + 1, program, 0, slash + 1) == 0) {
        kept = slash + 1;
    }
    for (std::size_t i = kept; i < path.size(); ++i) {
        if (path[i] == '\\') {
            path[i] = '/';
        }
    }
    return path;
}

}  // namespace TNux::Posix

using TNux::Posix::IsSeparator;

LPSTR PathFindFileNameA(LPCSTR path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        // A trailing separator does not start a new name: "dir/" names "dir/".
        if (IsSeparator(*p) && p[1] != '\0' && !IsSeparator(p[1])) {
            name = p + 1;
        }
    }
    return const_cast<LPSTR>(name);
}

LPSTR PathFindExtensionA(LPCSTR path) {
    if (path == nullptr) {
        return nullptr;
    }
    const char* dot = nullptr;
    const char* p = path;
    for (; *p != '\0'; ++p) {
        if (IsSeparator(*p)) {
            dot = nullptr;
        } else if (*p == '.') {
            dot = p;
        }
    }
    return const_cast<LPSTR>(dot != nullptr ? dot : p);
}

BOOL PathRenameExtensionA(LPSTR path, LPCSTR extension) {
    if (path == nullptr || extension == nullptr) {
        return FALSE;
    }
    char* oldExtension = PathFindExtensionA(path);
    std::size_t kept = static_cast<std::size_t>(oldExtension - path);
    if (kept + std::strlen(extension) >= static_cast<std::size_t>(MAX_PATH)) {
        return FALSE;
    }
    std::strcpy(oldExtension, extension);
    return TRUE;
}

// This layer's own helpers already take both separators.
namespace TNux {

char* FindFileName(const char* path) { return PathFindFileNameA(path); }

char* FindExtension(const char* path) { return PathFindExtensionA(path); }

bool RenameExtension(char* path, const char* extension) { return PathRenameExtensionA(path, extension) != FALSE; }

}  // namespace TNux
