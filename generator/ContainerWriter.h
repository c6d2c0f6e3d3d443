// The writers of the container file. Each writes at the file's current position
// (WriteFileHeader at offset 0) and returns true once all its bytes are written;
// every failure is thrown as a new TNux::TFileErrorNumber naming path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/ContainerFormat.h"
#include "generator/PropertyMap.h"
#include "toolkit/File.h"

// The layout itself is in format/ContainerFormat.h.

// The 36-byte header: the identification text and the length of everything after
// it (0 while the file is shorter than a header).
bool WriteFileHeader(TFile& file, const char* path);

// The first header of a file, written where the file stands (its start): length
// 0, as nothing follows it yet. Asks the file nothing.
bool WriteEmptyFileHeader(TFile& file, const char* path);

// Compresses the records of a large property set on a second thread, starting as
// soon as the key sort has made the first of them final: deflate then runs while
// the caller sorts, lists and checks the properties and opens the file. Made
// after the last Set and before the first read; the map must outlive it. A
// destruction before the chunk is written stops the thread, and the bytes it
// compressed are dropped.
class TCompressionAhead {
public:
    explicit TCompressionAhead(const PropertyMap& properties);
    ~TCompressionAhead();
    TCompressionAhead(const TCompressionAhead&) = delete;
    TCompressionAhead& operator=(const TCompressionAhead&) = delete;

    // False for a small set, or when no thread could be started: the chunk is
    // then compressed on the thread that writes it.
    bool Running() const;

    // Sets of fewer properties are compressed on the thread that writes them.
    static constexpr std::size_t kLeastAhead = 1 << 14;

private:
    friend bool WritePropertiesChunk(TFile&, const char*, const PropertyMap&, TCompressionAhead*);
    struct TState;
    std::unique_ptr<TState> state;
};

// The properties chunk: records "key=value\0" in key order, compressed as one zlib
// stream, with their lengths and the MD5 digest of the compressed bytes; taken
// from ahead when it is running.
bool WritePropertiesChunk(TFile& file, const char* path, const PropertyMap& properties,
                          TCompressionAhead* ahead = nullptr);

// The 12-byte end chunk.
bool WriteEndChunk(TFile& file, const char* path);
