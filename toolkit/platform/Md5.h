// The MD5 message digest (RFC 1321), of one buffer or of bytes given piece by piece.
#pragma once

#include <cstddef>
#include <memory>

namespace TNux {

constexpr std::size_t kMd5DigestSize = 16;

// Writes the 16-byte digest of the size bytes at data into digest.
void ComputeMd5(const void* data, std::size_t size, unsigned char digest[kMd5DigestSize]);

// A digest taken over bytes that arrive in pieces; the same as ComputeMd5 over
// all of them in one buffer.
class TMd5 {
public:
    TMd5();
    ~TMd5();
    TMd5(const TMd5&) = delete;
    TMd5& operator=(const TMd5&) = delete;

    void Update(const void* data, std::size_t size);
    // Writes the digest of every byte given so far; Update may not follow.
    void Finish(unsigned char digest[kMd5DigestSize]);

private:
    struct TState;
    std::unique_ptr<TState> state;
};

}  // namespace TNux
