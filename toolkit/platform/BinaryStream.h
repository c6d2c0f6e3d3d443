// Standard streams that carry bytes unchanged.
#pragma once

#include <cstdio>

namespace TNux {

// Switches the stream to binary mode where text mode would change bytes (line
// ends, 0x1A); elsewhere it is already binary. False when the switch fails.
bool SetBinaryMode(std::FILE* stream);

}  // namespace TNux
