#include "generator/GrowableBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t kFirstCapacity = 4096;
// Past the first block the buffer grows to this at once: the C library maps a
// block this large on its own, where pages never written take no memory, while
// the steps in between would stay behind in its heap once left.
constexpr std::size_t kMappedCapacity = std::size_t{1} << 20;
}  // namespace

TGrowableBuffer::~TGrowableBuffer() { std::free(data); }

void TGrowableBuffer::Grow(std::size_t size) {
    std::size_t grown = capacity < kFirstCapacity ? kFirstCapacity : std::max(capacity, kMappedCapacity);
    while (grown < size) {
        grown = grown > static_cast<std::size_t>(-1) / 2 ? size : grown * 2;
    }
    void* moved = std::realloc(data, grown);
    if (moved == nullptr) {
        throw std::bad_alloc();
    }
    data = static_cast<unsigned char*>(moved);
    capacity = grown;
}

void TGrowableBuffer::Free() {
    std::free(data);
    data = nullptr;
    capacity = 0;
}

void TGrowableBuffer::Shrink(std::size_t size) {
    if (size >= capacity || size == 0) {
        return;
    }
    // A failed shrink keeps the larger block, which is just as good.
    if (void* moved = std::realloc(data, size)) {
        data = static_cast<unsigned char*>(moved);
        capacity = size;
    }
}
