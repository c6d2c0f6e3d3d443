// A zlib stream record owned for the length of one compression.
#pragma once

#include <cstddef>

#include <zlib.h>

// One zlib stream record, zeroed so that zlib uses its default allocator, and the
// result of the latest call on it.
class TZStream {
public:
    TZStream();
    virtual ~TZStream() = default;
    TZStream(const TZStream&) = delete;
    TZStream& operator=(const TZStream&) = delete;

    z_stream stream;
    int result;
};

// A stream prepared for compression at zlib's default level (6, deflate, 32 KiB
// window, memory level 8, default strategy); ended on destruction. Its state is
// kept in a room set aside for one stream when no other stream holds it, and on
// the heap otherwise.
//
// A stream told that it takes at most kSmallInput bytes gets the smallest hash
// table and symbol buffer (memory level 1) instead: zlib then gives the same
// bytes, and starting the stream no longer clears a 64 KiB table. The same bytes,
// because the level's rules do not depend on the memory level, and with so few
// bytes (a) no block fills its symbol buffer (127 symbols), so the blocks end
// where they would, and (b) no search for a match stops early, so every earlier
// string that matches is found, in the same order, while strings that only share
// a hash value never match. A search looks at up to 128 earlier strings, or 32
// right after a match of 8 bytes or more; 40 bytes hold at most 39 earlier
// strings, and at most 32 where such a match still leaves 8 bytes to match.
class TDeflateStream : public TZStream {
public:
    static constexpr std::size_t kSmallInput = 40;
    static constexpr std::size_t kUnknownInput = static_cast<std::size_t>(-1);

    explicit TDeflateStream(std::size_t inputBound = kUnknownInput);
    ~TDeflateStream() override;

    // True when deflateInit2_ succeeded; result holds its code otherwise.
    bool Ready() const { return ready; }

private:
    void GiveBackArena();

    bool ready;
    bool holdsArena = false;
    // The bytes of the room its state takes.
    std::size_t arenaUsed = 0;
};
