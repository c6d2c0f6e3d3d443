// Large blocks from the C library's heap, for platforms without a service of
// their own for them: the blocks work the same, with ordinary pages.
#include "toolkit/platform/LargeMemory.h"

#include <cstdlib>

namespace TNux {

void* AllocateLargeBlock() { return std::malloc(kLargeBlockSize); }

// Heap blocks keep what they hold, with the pages they have.
void ReleaseLargeBlockTail(void*, std::size_t) {}

void FreeLargeBlock(void* block) { std::free(block); }

}  // namespace TNux
