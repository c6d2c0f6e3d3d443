// A block of bytes for a large array that grows at its end.
#pragma once

#include <cstddef>

// Grows with realloc, geometrically: where the C library can move the pages of a
// large block rather than copy them (glibc does), growing costs neither a copy nor
// a second block's worth of memory, and pages never written take none. Throws
// std::bad_alloc when memory runs out; the bytes held so far stay valid then.
class TGrowableBuffer {
public:
    TGrowableBuffer() = default;
    ~TGrowableBuffer();
    TGrowableBuffer(const TGrowableBuffer&) = delete;
    TGrowableBuffer& operator=(const TGrowableBuffer&) = delete;

    // Makes room for at least size bytes, keeping the bytes held.
    void Reserve(std::size_t size) {
        if (size > capacity) {
            Grow(size);
        }
    }
    // Gives back what lies beyond size bytes (the system may keep it).
    void Shrink(std::size_t size);
    // Gives back the whole block; the buffer is empty again.
    void Free();

    unsigned char* Data() const { return data; }
    std::size_t Capacity() const { return capacity; }

private:
    void Grow(std::size_t size);

    unsigned char* data = nullptr;
    std::size_t capacity = 0;
};
