// Blocks of memory for large data that is read out of order.
#pragma once

#include <cstddef>

namespace TNux {

// The size of every block that AllocateLargeBlock gives.
constexpr std::size_t kLargeBlockSize = std::size_t{2} << 20;

// A block of kLargeBlockSize bytes, not initialised; null when memory runs out.
// The block is mapped on its own, so that freeing it gives it back to the system
// whole. It takes the system's usual pages: large pages were tried, and on
// virtual machines their first writes cost more than all the faults they save.
void* AllocateLargeBlock();

// Gives back the pages of a block from offset on, which the caller has not
// written yet: a block made ready ahead has had all of its pages written. The
// block stays the caller's; writing those bytes again takes fresh pages.
void ReleaseLargeBlockTail(void* block, std::size_t offset);

// Gives back a block that AllocateLargeBlock gave.
void FreeLargeBlock(void* block);

}  // namespace TNux
