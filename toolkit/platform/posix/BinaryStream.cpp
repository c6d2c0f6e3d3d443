#include "toolkit/platform/BinaryStream.h"

namespace TNux {

// POSIX streams never translate bytes.
bool SetBinaryMode(std::FILE*) { return true; }

}  // namespace TNux
