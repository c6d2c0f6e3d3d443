#include "toolkit/platform/LargeMemory.h"

#include <cstdint>

#include <sys/mman.h>

namespace TNux {

void* AllocateLargeBlock() {
    // Large pages need blocks aligned to their size: map twice the size and keep
    // the aligned block inside.
    constexpr std::size_t kMapped = 2 * kLargeBlockSize;
    void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* start = static_cast<char*>(mapped);
    auto address = reinterpret_cast<std::uintptr_t>(start);
    std::size_t head = (kLargeBlockSize - address % kLargeBlockSize) % kLargeBlockSize;
    if (head > 0) {
        munmap(start, head);
    }
    char* block = start + head;
    munmap(block + kLargeBlockSize, kMapped - head - kLargeBlockSize);
#ifdef MADV_HUGEPAGE
    // Only a hint: without large pages the block works all the same.
    madvise(block, kLargeBlockSize, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargeBlock(void* block) {
    if (block != nullptr) {
        munmap(block, kLargeBlockSize);
    }
}

}  // namespace TNux
