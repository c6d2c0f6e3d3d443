// The running program's own file, as the module functions and the file checks need it.
#include "toolkit/platform/win32-on-posix/RunningProgram.h"

#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace TNux::Posix
