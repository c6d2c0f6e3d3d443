#include "platform/TextStream.h"

namespace TNux {

// The C runtime's own text mode does the work: CR LF arrives as LF, a lone CR
// stays, and a 0x1A byte ends the stream. Opening a directory fails here already.
std::FILE* OpenTextFile(const char* name) { return std::fopen(name, "r"); }

char* ReadTextLine(char* buffer, int size, std::FILE* stream) { return std::fgets(buffer, size, stream); }

}  // namespace TNux
