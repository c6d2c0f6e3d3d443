#include "toolkit/platform/win32-on-posix/NativePath.h"

#include <string>

#include "toolkit/platform/win32-on-posix/RunningProgram.h"

namespace TNux::Posix {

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
