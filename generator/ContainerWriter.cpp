#include "generator/ContainerWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "generator/DeflateStream.h"
#include "toolkit/Error.h"
#include "toolkit/Message.h"
#include "toolkit/platform/InterruptCleanup.h"
#include "toolkit/platform/Md5.h"

namespace {

[[noreturn]] void Fail(const char* path, DWORD error) {
    throw new TNux::TFileErrorNumber(path, TNux::kMessageWriteFailed, error);
}

void WriteAll(TFile& file, const char* path, const void* bytes, std::size_t count) {
    DWORD written = 0;
    if (!file.Write(bytes, static_cast<DWORD>(count), &written) || written != count) {
        Fail(path, GetLastError());
    }
}

// The 36-byte header with the given length after it.
void PutFileHeader(TFile& file, const char* path, std::uint32_t length) {
    unsigned char header[ZovFormat::kHeaderSize] = {};
    std::memcpy(header, ZovFormat::kIdentification, ZovFormat::kIdentificationSize);
    ZovFormat::PutU32(header + ZovFormat::kHeaderLengthOffset, length);
    WriteAll(file, path, header, sizeof header);
}

DWORD CompressorError(int result) { return result == Z_MEM_ERROR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA; }

constexpr std::size_t kBlockSize = 1 << 16;

// A failure while compressing, reported with the output's path by the caller.
struct TCompressionFailure {
    DWORD error;
};

// Where the compressed bytes go, block by block.
class TBlockSink {
public:
    // An empty block of size bytes (at most kBlockSize) to fill.
    virtual unsigned char* NextBlock(std::size_t size) = 0;
    // Hands over the block NextBlock gave, with size bytes in it; last with the
    // end of the stream, payloadSize then being the length of all the records.
    virtual void Hand(std::size_t size, bool last, std::uint64_t payloadSize) = 0;

protected:
    ~TBlockSink() = default;
};

// Compresses the records, each "key=value\0" in key order, as one zlib stream
// into the sink. The records reach the compressor through a staging buffer: zlib
// gives the same bytes however its input is split, and a large property set is
// not held twice. Throws TCompressionFailure or std::bad_alloc.
class TRecordCompressor {
public:
    // inputBound: at least the bytes of all the records, where known.
    // A known bound also sizes the buffers: a few records need no 80 KiB of them.
    explicit TRecordCompressor(TBlockSink& sink, std::size_t inputBound = TDeflateStream::kUnknownInput)
        : deflater(inputBound),
          sink(sink),
          stagingSize(std::clamp<std::size_t>(inputBound, 1, kStagingSize)),
          staging(new unsigned char[stagingSize]) {
        if (!deflater.Ready()) {
            throw TCompressionFailure{CompressorError(deflater.result)};
        }
        // Enough for the whole stream in one block, where the input is known.
        if (inputBound < kBlockSize) {
            blockSize =
                std::min<std::size_t>(kBlockSize, deflateBound(&deflater.stream, static_cast<uLong>(inputBound)));
        }
        NextBlock();
    }

    void Add(std::string_view record) {
        if (record.size() > stagingSize - staged) {
            Compress(staging.get(), staged, Z_NO_FLUSH);
            staged = 0;
            if (record.size() > stagingSize) {
                Compress(reinterpret_cast<const unsigned char*>(record.data()), record.size(), Z_NO_FLUSH);
                return;
            }
        }
        std::memcpy(staging.get() + staged, record.data(), record.size());
        staged += record.size();
    }

    // Ends the stream and hands over its last block.
    void Finish() {
        Compress(staging.get(), staged, Z_FINISH);
        staged = 0;
        sink.Hand(static_cast<std::size_t>(deflater.stream.next_out - block), true, payloadSize);
    }

private:
    static constexpr std::size_t kStagingSize = 1 << 14;

    void Compress(const unsigned char* bytes, std::size_t size, int flush) {
        // zlib takes a call without input and without flushing for an error.
        if (size == 0 && flush == Z_NO_FLUSH) {
            return;
        }
        payloadSize += size;
        // The container's length fields are 32 bits wide; so is zlib's input count.
        if (payloadSize > std::numeric_limits<std::uint32_t>::max()) {
            throw TCompressionFailure{ERROR_FILE_TOO_LARGE};
        }
        deflater.stream.next_in = const_cast<unsigned char*>(bytes);
        deflater.stream.avail_in = static_cast<uInt>(size);
        while (true) {
            deflater.result = deflate(&deflater.stream, flush);
            bool outputFull = deflater.stream.avail_out == 0;
            // Any other result would repeat for ever with the same buffers.
            if (deflater.result != Z_OK && deflater.result != Z_STREAM_END &&
                !(deflater.result == Z_BUF_ERROR && outputFull)) {
                throw TCompressionFailure{CompressorError(deflater.result)};
            }
            if (deflater.result == Z_STREAM_END || (flush == Z_NO_FLUSH && deflater.stream.avail_in == 0)) {
                break;
            }
            if (outputFull) {
                sink.Hand(blockSize, false, payloadSize);
                NextBlock();
            }
        }
    }

    void NextBlock() {
        block = sink.NextBlock(blockSize);
        deflater.stream.next_out = block;
        deflater.stream.avail_out = static_cast<uInt>(blockSize);
    }

    TDeflateStream deflater;
    TBlockSink& sink;
    std::size_t blockSize = kBlockSize;
    unsigned char* block = nullptr;
    std::size_t stagingSize;
    std::unique_ptr<unsigned char[]> staging;
    std::size_t staged = 0;
    std::uint64_t payloadSize = 0;
};

// Where the digest stands in the chunk's header.
constexpr std::size_t kDigestAt = ZovFormat::kChunkFrameSize + ZovFormat::kZovDigestOffset;

void FillPropertiesHeader(unsigned char* header, std::uint64_t compressedLength, std::uint64_t payloadSize) {
    auto compressedSize = static_cast<std::uint32_t>(compressedLength);
    unsigned char* fields = header + ZovFormat::kChunkFrameSize;
    ZovFormat::PutChunkFrame(header, ZovFormat::kZovTag, ZovFormat::kZovFixedSize + compressedSize);
    ZovFormat::PutU32(fields + ZovFormat::kZovCompressedLengthOffset, compressedSize);
    ZovFormat::PutU32(fields + ZovFormat::kZovReservedOffset, 0);
    ZovFormat::PutU32(fields + ZovFormat::kZovUncompressedLengthOffset, static_cast<std::uint32_t>(payloadSize));
}

// Writes the properties chunk from the compressed blocks in their order. The
// chunk's header holds the length and digest of the bytes after it: a stream of
// one block goes out behind its header; a longer one behind room for the header,
// which is written when all of it is out.
class TChunkWriter {
public:
    TChunkWriter(TFile& file, const char* path) : file(file), path(path) {}

    void Put(const unsigned char* bytes, std::size_t size, bool last, std::uint64_t payloadSize) {
        compressedLength += size;
        // The whole file's size has to fit the header's 32-bit length field.
        if (compressedLength > std::numeric_limits<std::uint32_t>::max() - ZovFormat::kContainerOverhead) {
            Fail(path, ERROR_FILE_TOO_LARGE);
        }
        unsigned char header[ZovFormat::kZovHeaderSize] = {};
        if (!started && last) {
            TNux::ComputeMd5(bytes, size, header + kDigestAt);
            FillPropertiesHeader(header, compressedLength, payloadSize);
            WriteAll(file, path, header, sizeof header);
            WriteAll(file, path, bytes, size);
            return;
        }
        if (!started) {
            WriteAll(file, path, header, sizeof header);
            started = true;
        }
        md5.Update(bytes, size);
        WriteAll(file, path, bytes, size);
        if (!last) {
            return;
        }
        md5.Finish(header + kDigestAt);
        FillPropertiesHeader(header, compressedLength, payloadSize);
        // Back over the compressed bytes to the header's room, and on to the
        // chunk's end: an old file written over may still go on beyond it.
        Move(-static_cast<std::int64_t>(compressedLength + sizeof header));
        WriteAll(file, path, header, sizeof header);
        Move(static_cast<std::int64_t>(compressedLength));
    }

private:
    void Move(std::int64_t distance) {
        auto high = static_cast<LONG>(distance >> 32);
        auto low = static_cast<LONG>(static_cast<DWORD>(distance & 0xFFFFFFFF));
        SetLastError(0);
        if (file.Seek(low, FILE_CURRENT, &high) == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
            Fail(path, GetLastError());
        }
    }

    TFile& file;
    const char* path;
    std::uint64_t compressedLength = 0;
    bool started = false;
    TNux::TMd5 md5;
};

// The sink of a compression on the calling thread: each block is written as
// soon as it is full.
class TDirectSink : public TBlockSink {
public:
    explicit TDirectSink(TChunkWriter& writer) : writer(writer) {}

    unsigned char* NextBlock(std::size_t size) override {
        if (block == nullptr) {
            block.reset(new unsigned char[size]);
        }
        return block.get();
    }
    void Hand(std::size_t size, bool last, std::uint64_t payloadSize) override {
        writer.Put(block.get(), size, last, payloadSize);
    }

private:
    TChunkWriter& writer;
    std::unique_ptr<unsigned char[]> block;
};

// Asked of a compression ahead that is to stop.
struct TCancelled {};

}  // namespace

// The compression ahead: its thread deflates the records into a ring of blocks
// as the sort makes them final; WritePropertiesChunk takes the blocks out on the
// calling thread, adds them to the digest and writes them. The ring holds what
// deflate makes while the caller sorts and lists the properties and opens the
// file: about a compressed byte per property (at least 768 KiB), and two past
// kCachedProperties, where the keys no longer fit the caches and each takes
// longer to sort and list.
struct TCompressionAhead::TState final : PropertyMap::TSettleWatch, TBlockSink {
    TState(const PropertyMap& properties, std::size_t count)
        : properties(properties), ring(std::max(kLeastRing, RingBytes(count) / kBlockSize)) {
        blocks.reserve(ring);
    }

    void Settled(std::size_t count, bool whole) override {
        std::lock_guard<std::mutex> lock(mutex);
        settledCount = count;
        settledWhole = whole;
        changed.notify_all();
    }

    unsigned char* NextBlock(std::size_t) override {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return produced - taken < ring || cancelled; });
        if (cancelled) {
            throw TCancelled{};
        }
        // The blocks are made as the ring first fills, and used again after.
        if (blocks.size() <= produced % ring) {
            blocks.emplace_back(new unsigned char[kBlockSize], 0);
        }
        return blocks[produced % ring].first.get();
    }

    void Hand(std::size_t size, bool last, std::uint64_t payload) override {
        std::lock_guard<std::mutex> lock(mutex);
        blocks[produced % ring].second = size;
        if (last) {
            payloadSize = payload;
            finished = true;
        }
        ++produced;
        changed.notify_all();
    }

    void Compress() {
        DWORD error = 0;
        try {
            TRecordCompressor compressor(*this);
            std::size_t next = 0;
            while (true) {
                std::size_t ready = 0;
                bool whole = false;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return settledCount > next || settledWhole || cancelled; });
                    if (cancelled) {
                        return;
                    }
                    ready = settledCount;
                    whole = settledWhole;
                }
                for (; next < ready; ++next) {
                    // The records lie in the order they were read, not in key order.
                    if (next + TRecordStore::kPrefetchDistance < ready) {
                        properties.PrefetchRecordAt(next + TRecordStore::kPrefetchDistance);
                    }
                    compressor.Add(properties.RecordAt(next));
                }
                if (whole) {
                    break;
                }
            }
            compressor.Finish();
            return;
        } catch (const TCompressionFailure& failure) {
            error = failure.error;
        } catch (const std::bad_alloc&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        } catch (const TCancelled&) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        failure = error;
        changed.notify_all();
    }

    // Takes the blocks out in turn into the writer, until the last.
    void Drain(TChunkWriter& writer, const char* path) {
        while (true) {
            const unsigned char* block = nullptr;
            std::size_t size = 0;
            bool last = false;
            std::uint64_t payload = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return produced != taken || failed; });
                if (failed) {
                    Fail(path, failure);
                }
                const std::size_t index = taken % ring;
                block = blocks[index].first.get();
                size = blocks[index].second;
                last = finished && taken + 1 == produced;
                payload = payloadSize;
            }
            writer.Put(block, size, last, payload);
            if (last) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++taken;
            changed.notify_all();
        }
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
            changed.notify_all();
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

    static constexpr std::size_t kLeastRing = 12;
    static constexpr std::size_t kCachedProperties = std::size_t{1} << 20;

    static std::size_t RingBytes(std::size_t count) {
        return count > kCachedProperties ? 2 * count - kCachedProperties : count;
    }

    const PropertyMap& properties;
    const std::size_t ring;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t settledCount = 0;
    bool settledWhole = false;
    bool cancelled = false;
    // Each block with the number of bytes in it.
    std::vector<std::pair<std::unique_ptr<unsigned char[]>, std::size_t>> blocks;
    std::size_t produced = 0;
    std::size_t taken = 0;
    bool finished = false;
    std::uint64_t payloadSize = 0;
    bool failed = false;
    DWORD failure = 0;
    std::thread thread;
};

TCompressionAhead::TCompressionAhead(const PropertyMap& properties) {
    // A small set compresses in less time than a thread takes to start.
    const std::size_t count = properties.UnsettledCount();
    if (count < kLeastAhead) {
        return;
    }
    try {
        auto started = std::make_unique<TState>(properties, count);
        // An interruption must reach the thread that holds it back while the
        // output is created.
        TNux::BlockInterruptsForThreadStart();
        try {
            started->thread = std::thread([state = started.get()] { state->Compress(); });
        } catch (const std::system_error&) {
            // Compressed on the calling thread instead.
        }
        TNux::UnblockInterruptsAfterThreadStart();
        if (started->thread.joinable()) {
            state = std::move(started);
            properties.Watch(state.get());
        }
    } catch (const std::bad_alloc&) {
        // Compressed on the calling thread instead.
    }
}

TCompressionAhead::~TCompressionAhead() {
    if (state != nullptr) {
        state->properties.Watch(nullptr);
        state->Stop();
    }
}

bool TCompressionAhead::Running() const { return state != nullptr; }

bool WriteEmptyFileHeader(TFile& file, const char* path) {
    PutFileHeader(file, path, 0);
    return true;
}

bool WriteFileHeader(TFile& file, const char* path) {
    DWORD size = file.Size();
    std::uint32_t length = 0;
    if (size != INVALID_FILE_SIZE && size >= ZovFormat::kHeaderSize) {
        length = static_cast<std::uint32_t>(size - ZovFormat::kHeaderSize);
    }
    file.Seek(0, FILE_BEGIN);
    PutFileHeader(file, path, length);
    return true;
}

namespace {

// The bytes of all the records when they might be few enough for a small stream;
// more than that otherwise, without a look at the records.
std::size_t PayloadBound(const PropertyMap& properties) {
    // A record from a source is at least "k=v" and its NUL; a map given shorter
    // ones only misses the small stream.
    constexpr std::size_t kLeastRecord = 4;
    if (properties.Count() > TDeflateStream::kSmallInput / kLeastRecord) {
        return TDeflateStream::kUnknownInput;
    }
    std::size_t bytes = 0;
    properties.VisitRecords([&bytes](std::string_view record) { bytes += record.size(); });
    return bytes;
}

}  // namespace

bool WritePropertiesChunk(TFile& file, const char* path, const PropertyMap& properties, TCompressionAhead* ahead) {
    TChunkWriter writer(file, path);
    try {
        if (ahead != nullptr && ahead->Running()) {
            // The records are final once read: the ahead hears of it now if not before.
            properties.Count();
            ahead->state->Drain(writer, path);
            return true;
        }
        TDirectSink sink(writer);
        TRecordCompressor compressor(sink, PayloadBound(properties));
        properties.VisitRecords([&compressor](std::string_view record) { compressor.Add(record); });
        compressor.Finish();
    } catch (const TCompressionFailure& failure) {
        Fail(path, failure.error);
    } catch (const std::bad_alloc&) {
        Fail(path, ERROR_NOT_ENOUGH_MEMORY);
    }
    return true;
}

bool WriteEndChunk(TFile& file, const char* path) {
    unsigned char chunk[ZovFormat::kChunkFrameSize] = {};
    ZovFormat::PutChunkFrame(chunk, ZovFormat::kEndTag, 0);
    WriteAll(file, path, chunk, sizeof chunk);
    return true;
}
