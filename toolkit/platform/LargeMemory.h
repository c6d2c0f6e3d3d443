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

// Gives back the pages of a block from offset on, which the caller has not
// written yet: a large page is only partly used by the last of many blocks. The
// block stays the caller's; writing those bytes again takes fresh pages.
void ReleaseLargeBlockTail(void* block, std::size_t offset);

// Asks that size bytes from block, memory of the caller's own, be backed by large
// pages where the system allows: far fewer page faults when it is first written.
// Only a hint; nothing changes for the caller.
void AdviseLargePages(void* block, std::size_t size);

// Gives back a block that AllocateLargeBlock gave.
void FreeLargeBlock(void* block);

}  // namespace TNux
