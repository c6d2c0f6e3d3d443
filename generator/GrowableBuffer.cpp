#include "generator/GrowableBuffer.h"

#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t kFirstCapacity = 4096;
}

TGrowableBuffer::~TGrowableBuffer() { std::free(data); }

void TGrowableBuffer::Grow(std::size_t size) {
    std::size_t grown = capacity < kFirstCapacity ? kFirstCapacity : capacity;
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
