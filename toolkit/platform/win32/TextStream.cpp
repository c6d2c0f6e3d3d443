#include "toolkit/platform/TextStream.h"

#include <fcntl.h>
#include <io.h>

#include "toolkit/platform/Win32.h"

namespace TNux {

// The C runtime's own text mode does the work: CR LF arrives as LF, a lone CR
// stays, and a 0x1A byte ends the stream. Opening a directory fails here already.
std::FILE* OpenTextFile(const char* name) { return std::fopen(name, "r"); }

std::FILE* OpenRegularTextFile(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // Checked on the handle that is then read: a pipe or a device is never read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "r");
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}

char* ReadTextLine(char* buffer, int size, std::FILE* stream) { return std::fgets(buffer, size, stream); }

}  // namespace TNux
