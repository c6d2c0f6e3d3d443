#include "toolkit/platform/LargeMemory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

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

void ReleaseLargeBlockTail(void* block, std::size_t offset) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (block == nullptr || page == 0 || page > kLargeBlockSize) {
        return;
    }
    const std::size_t from = (offset + page - 1) / page * page;
    if (from < kLargeBlockSize) {
        char* tail = static_cast<char*>(block) + from;
#ifdef MADV_NOHUGEPAGE
        // Else the kernel may gather the block into a large page again, the
        // released pages with it.
        madvise(tail, kLargeBlockSize - from, MADV_NOHUGEPAGE);
#endif
        // Only hints: pages that stay are as good as before.
        madvise(tail, kLargeBlockSize - from, MADV_DONTNEED);
    }
}

void AdviseLargePages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (start + page - 1) / page * page;
    if (block != nullptr && page != 0 && from - start < size) {
        madvise(reinterpret_cast<void*>(from), size - (from - start), MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)size;
#endif
}

void FreeLargeBlock(void* block) {
    if (block != nullptr) {
        munmap(block, kLargeBlockSize);
    }
}

}  // namespace TNux
