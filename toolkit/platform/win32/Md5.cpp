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
    TMd5 md5;
    md5.Update(data, size);
    md5.Finish(digest);
}

// Every Windows since Vista has the provider: without it, or after a failed call,
// the digest stays zero, which any reader rejects.
struct TMd5::TState {
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool hashed = false;
};

TMd5::TMd5() : state(new TState) {
    BCRYPT_ALG_HANDLE provider = Md5Provider();
    state->hashed =
        provider != nullptr && BCRYPT_SUCCESS(BCryptCreateHash(provider, &state->hash, nullptr, 0, nullptr, 0, 0));
}

TMd5::~TMd5() {
    if (state->hash != nullptr) {
        BCryptDestroyHash(state->hash);
    }
}

void TMd5::Update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The API takes 32-bit lengths.
    constexpr std::size_t kPiece = 1u << 30;
    while (state->hashed && size > 0) {
        ULONG piece = static_cast<ULONG>(size < kPiece ? size : kPiece);
        state->hashed = BCRYPT_SUCCESS(BCryptHashData(state->hash, const_cast<PUCHAR>(bytes), piece, 0));
        bytes += piece;
        size -= piece;
    }
}

void TMd5::Finish(unsigned char digest[kMd5DigestSize]) {
    if (!state->hashed ||
        !BCRYPT_SUCCESS(BCryptFinishHash(state->hash, digest, static_cast<ULONG>(kMd5DigestSize), 0))) {
        std::memset(digest, 0, kMd5DigestSize);
    }
    state->hashed = false;
}

}  // namespace TNux
