// Blocks of memory for large data that is read out of order.
#pragma once

#include <cstddef>

namespace TNux {

// The size of every block that AllocateLargeBlock gives.
constexpr std::size_t kLargeBlockSize = std::size_t{2} << 20;

// A block of kLargeBlockSize bytes, not initialised; null when memory runs out.
// Where the system allows, the block is backed by large pages: fewer page faults,
// and far fewer misses of the address translation when it is read out of order.
void* AllocateLargeBlock();

// Gives back a block that AllocateLargeBlock gave.
void FreeLargeBlock(void* block);

}  // namespace TNux
