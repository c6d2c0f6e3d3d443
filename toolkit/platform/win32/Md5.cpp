#include "toolkit/platform/Md5.h"

#include <cstring>

#include "toolkit/platform/Win32.h"

#include <bcrypt.h>

namespace TNux {

namespace {

// The MD5 provider of the system's cryptography API, opened once for the process.
BCRYPT_ALG_HANDLE Md5Provider() {
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
            opened = nullptr;
        }
        return opened;
    }();
    return provider;
}

}  // namespace

void ComputeMd5(const void* data, std::size_t size, unsigned char digest[kMd5DigestSize]) {
    std::memset(digest, 0, kMd5DigestSize);
    BCRYPT_ALG_HANDLE provider = Md5Provider();
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Every Windows since Vista has the provider: without it the digest stays zero,
    // which any reader rejects.
    if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    bool hashed = true;
    // The API takes 32-bit lengths.
    constexpr std::size_t kPiece = 1u << 30;
    while (hashed && size > 0) {
        ULONG piece = static_cast<ULONG>(size < kPiece ? size : kPiece);
        hashed = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes), piece, 0));
        bytes += piece;
        size -= piece;
    }
    if (!hashed || !BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, static_cast<ULONG>(kMd5DigestSize), 0))) {
        std::memset(digest, 0, kMd5DigestSize);
    }
    BCryptDestroyHash(hash);
}

}  // namespace TNux
