#include "platform/TextStream.h"

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "platform/Win32.h"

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

// The runtime ends the text at the first 0x1A without saying whether bytes follow
// it. A named file on disk can be read again as bytes from its start; standard
// input (which may have been read from elsewhere than the start), a pipe or a
// device cannot, and counts as ending there.
bool TTextBlockReader::BytesFollowEnd() {
    if (stream == stdin) {
        return false;
    }
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) {
        return false;
    }
    // The text is read to its end: moving the handle's position disturbs nothing.
    char buffer[1 << 16];
    ULONGLONG offset = 0;
    bool endSeen = false;
    for (;;) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, &at) || got == 0) {
            return false;
        }
        if (endSeen) {
            return true;
        }
        const void* end = std::memchr(buffer, 0x1A, got);
        if (end != nullptr) {
            DWORD index = static_cast<DWORD>(static_cast<const char*>(end) - buffer);
            if (index + 1 < got) {
                return true;
            }
            endSeen = true;
        }
        offset += got;
    }
}

}  // namespace TNux
