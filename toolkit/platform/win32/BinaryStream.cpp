/*
 * Switches a C stream's descriptor to binary mode, ending newline translation.
 */
#include "toolkit/platform/BinaryStream.h"

#include <fcntl.h>
#include <io.h>

namespace TNux {

bool SetBinaryMode(std::FILE* stream) { return _setmode(_fileno(stream), _O_BINARY) != -1; }

}  // namespace TNux
