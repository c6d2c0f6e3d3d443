// Block reads for a C runtime whose text mode does the conversions itself (CR LF
// read as LF, 0x1A ending the stream), as the Windows runtime's does.
#include "toolkit/platform/TextBlockReader.h"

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

// The runtime ends the text at 0x1A without saying so.
bool TTextBlockReader::BytesFollowEnd() { return false; }

}  // namespace TNux
