/*
 * Computes MD5 digests through the system's md5.h: ComputeMd5 hashes one buffer in a single call,
 * while TMd5 keeps a context in its own state that Update feeds in order and Finish reads out.
 */
#include "toolkit/platform/Md5.h"

#include <sys/types.h>

#include <md5.h>

namespace TNux {

void ComputeMd5(const void* data, std::size_t size, unsigned char digest[kMd5DigestSize]) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, static_cast<const unsigned char*>(data), size);
    MD5Final(digest, &context);
}

struct TMd5::TState {
    MD5_CTX context;
};

TMd5::TMd5() : state(new TState) { MD5Init(&state->context); }

TMd5::~TMd5() = default;

void TMd5::Update(const void* data, std::size_t size) {
    MD5Update(&state->context, static_cast<const unsigned char*>(data), size);
}

void TMd5::Finish(unsigned char digest[kMd5DigestSize]) { MD5Final(digest, &state->context); }

}  // namespace TNux
