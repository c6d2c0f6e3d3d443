#include "generator/DeflateStream.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Room for the state of one stream at the default level (about 262 KiB). The
// stream that finds it free keeps its state there: a small run then neither grows
// the heap for the state nor gives it back in steps afterwards. A second stream
// meanwhile, or a piece that no longer fits, comes from the heap as it would
// without it.
constexpr std::size_t kArenaSize = 288 * 1024;
alignas(std::max_align_t) unsigned char arena[kArenaSize];
std::atomic<bool> arenaTaken{false};

constexpr std::size_t kPieceAlignment = alignof(std::max_align_t);

voidpf Allocate(voidpf opaque, uInt items, uInt size) {
    auto* used = static_cast<std::size_t*>(opaque);
    std::size_t bytes = static_cast<std::size_t>(items) * size;
    std::size_t rounded = (bytes + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
    if (used != nullptr && rounded <= kArenaSize - *used) {
        void* piece = arena + *used;
        *used += rounded;
        return piece;
    }
    return std::malloc(bytes);
}

void Release(voidpf, voidpf piece) {
    auto* at = static_cast<unsigned char*>(piece);
    // Pieces in the room go with the whole room when the stream ends.
    if (at < arena || at >= arena + kArenaSize) {
        std::free(piece);
    }
}

}  // namespace

TZStream::TZStream() : result(Z_OK) { std::memset(&stream, 0, sizeof stream); }

TDeflateStream::TDeflateStream(std::size_t inputBound) {
    bool expected = false;
    holdsArena = arenaTaken.compare_exchange_strong(expected, true);
    stream.zalloc = Allocate;
    stream.zfree = Release;
    stream.opaque = holdsArena ? &arenaUsed : nullptr;
    constexpr int kDefaultWindowBits = 15;
    constexpr int kDefaultMemoryLevel = 8;
    const int memoryLevel = inputBound <= kSmallInput ? 1 : kDefaultMemoryLevel;
    result = deflateInit2_(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kDefaultWindowBits, memoryLevel,
                           Z_DEFAULT_STRATEGY, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    ready = result == Z_OK;
    if (!ready) {
        GiveBackArena();
    }
}

TDeflateStream::~TDeflateStream() {
    if (ready) {
        deflateEnd(&stream);
    }
    GiveBackArena();
}

void TDeflateStream::GiveBackArena() {
    if (holdsArena) {
        holdsArena = false;
        arenaTaken.store(false);
    }
}
