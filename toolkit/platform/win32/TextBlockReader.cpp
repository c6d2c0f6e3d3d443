// Block reads where the C runtime's text mode does the conversions itself (CR LF
// read as LF, 0x1A ending the stream).
#include "toolkit/platform/TextBlockReader.h"

#include <cstring>

#include <io.h>

#include "toolkit/platform/Win32.h"

namespace TNux {

std::size_t TTextBlockReader::Read(char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (!ended && count < size) {
        std::size_t got = std::fread(buffer + count, 1, size - count, stream);
        ended = got == 0;
        count += got;
    }
    return count;
}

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
