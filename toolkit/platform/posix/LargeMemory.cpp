/*
 * Maps one private anonymous block of kLargeBlockSize bytes, hands its unused tail back to the
 * system, and unmaps it; a failed map yields null, which the other two calls then ignore.
 */
#include "toolkit/platform/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace TNux {

void* AllocateLargeBlock() {
    void* block = mmap(nullptr, kLargeBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void ReleaseLargeBlockTail(void* block, std::size_t offset) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (block == nullptr || page == 0 || page > kLargeBlockSize) {
        return;
    }
    // Rounded up to a whole page so that a partly used page stays: with 4096-byte pages, offset
    // 5000 gives 8192, and offset 0 gives back the whole block.
    const std::size_t from = (offset + page - 1) / page * page;
    if (from < kLargeBlockSize) {
        char* tail = static_cast<char*>(block) + from;
        // Only a hint: pages that stay are as good as before.
        madvise(tail, kLargeBlockSize - from, MADV_DONTNEED);
    }
}

void FreeLargeBlock(void* block) {
    if (block != nullptr) {
        munmap(block, kLargeBlockSize);
    }
}

}  // namespace TNux
