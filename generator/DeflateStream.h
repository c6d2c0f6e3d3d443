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
class TDeflateStream : public TZStream {
public:
    TDeflateStream();
    ~TDeflateStream() override;

    // True when deflateInit_ succeeded; result holds its code otherwise.
    bool Ready() const { return ready; }

private:
    void GiveBackArena();

    bool ready;
    bool holdsArena = false;
    // The bytes of the room its state takes.
    std::size_t arenaUsed = 0;
};
