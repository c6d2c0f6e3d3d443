#include "ContainerWriter.h"

#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "DeflateStream.h"
#include "platform/Md5.h"
#include "toolkit/Error.h"
#include "toolkit/Message.h"

namespace {

void PutU32(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

[[noreturn]] void Fail(const char* path, DWORD error) {
    throw new TNux::TFileErrorNumber(path, TNux::kMessageWriteFailed, error);
}

void WriteAll(TFile& file, const char* path, const void* bytes, std::size_t count) {
    DWORD written = 0;
    if (!file.Write(bytes, static_cast<DWORD>(count), &written) || written != count) {
        Fail(path, GetLastError());
    }
}

// Frame of a chunk: tag, its complement as the check word, body length.
void PutChunkFrame(unsigned char* at, std::uint32_t tag, std::uint32_t bodyLength) {
    PutU32(at, tag);
    PutU32(at + 4, ~tag);
    PutU32(at + 8, bodyLength);
}

DWORD CompressorError(int result) { return result == Z_MEM_ERROR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA; }

// Takes the compressed bytes block by block. From the first full block on, a
// second thread adds each block to the digest and writes it to the file while
// deflate fills the next, so that neither waits for the other and the
// compressed stream is never held whole; before the first block it writes lead
// zero bytes, the room of a header written last. An output that fits in one
// block is never handed over: no thread is started for it. Without a second
// thread (none could be started) the blocks are taken in turn.
class TCompressedSink {
public:
    static constexpr std::size_t kBlockSize = 1 << 16;

    TCompressedSink(TFile& file, std::size_t leadSize) : file(file), leadSize(leadSize) {}

    ~TCompressedSink() { Stop(); }

    TCompressedSink(const TCompressedSink&) = delete;
    TCompressedSink& operator=(const TCompressedSink&) = delete;

    // The block to fill next, once the writer has let go of it.
    unsigned char* NextBlock() {
        std::size_t index = handed % kBlocks;
        if (writer.joinable()) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return handed - taken < kBlocks; });
        }
        if (blocks[index] == nullptr) {
            blocks[index].reset(new unsigned char[kBlockSize]);
        }
        return blocks[index].get();
    }

    // True until a block is handed over.
    bool Empty() const { return handed == 0; }

    // Hands over the block NextBlock gave, with size bytes in it; false when a
    // write has failed, error then holding its code.
    bool Hand(std::size_t size, DWORD& error) {
        if (handed == 0) {
            try {
                writer = std::thread([this] { WriteBlocks(); });
            } catch (const std::system_error&) {
                // Taken in turn instead.
            }
        }
        if (!writer.joinable()) {
            if (!failed) {
                failed = !Take(handed % kBlocks, size, failure);
            }
            ++handed;
            error = failure;
            return !failed;
        }
        std::lock_guard<std::mutex> lock(mutex);
        sizes[handed % kBlocks] = size;
        ++handed;
        changed.notify_all();
        error = failure;
        return !failed;
    }

    // Waits for every block handed over and gives the digest of all; false when
    // a write has failed, error then holding its code.
    bool Finish(unsigned char digest[TNux::kMd5DigestSize], DWORD& error) {
        Stop();
        error = failure;
        if (failed) {
            return false;
        }
        md5.Finish(digest);
        return true;
    }

private:
    static constexpr std::size_t kBlocks = 8;

    void Stop() {
        if (writer.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ending = true;
                changed.notify_all();
            }
            writer.join();
        }
    }

    void WriteBlocks() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return taken != handed || ending; });
            if (taken == handed) {
                return;
            }
            std::size_t index = taken % kBlocks;
            std::size_t size = sizes[index];
            // After a failed write the blocks are only let go of.
            if (!failed) {
                lock.unlock();
                DWORD code = 0;
                bool written = Take(index, size, code);
                lock.lock();
                failed = !written;
                failure = code;
            }
            ++taken;
            changed.notify_all();
        }
    }

    // Adds the block to the digest and writes it, the lead before the first;
    // false with the code of the failed write. Called by one thread at a time:
    // the writer's, or the caller's without one.
    bool Take(std::size_t index, std::size_t size, DWORD& error) {
        if (leadSize != 0) {
            unsigned char lead[kPropertiesChunkHeaderSize] = {};
            std::size_t count = leadSize < sizeof lead ? leadSize : sizeof lead;
            leadSize = 0;
            if (!Write(lead, count, error)) {
                return false;
            }
        }
        md5.Update(blocks[index].get(), size);
        return Write(blocks[index].get(), size, error);
    }

    bool Write(const unsigned char* bytes, std::size_t size, DWORD& error) {
        DWORD written = 0;
        if (!file.Write(bytes, static_cast<DWORD>(size), &written) || written != size) {
            error = GetLastError();
            return false;
        }
        return true;
    }

    TFile& file;
    std::size_t leadSize;
    std::unique_ptr<unsigned char[]> blocks[kBlocks];
    TNux::TMd5 md5;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t sizes[kBlocks] = {};
    std::size_t handed = 0;
    std::size_t taken = 0;
    bool ending = false;
    bool failed = false;
    DWORD failure = 0;
    std::thread writer;
};

// Compresses the records, each "key=value\0" in the map's order, as one zlib stream
// into the sink. The records reach the compressor through a staging buffer: zlib
// gives the same bytes however its input is split, and a large property set is
// not held twice.
class TRecordCompressor {
public:
    TRecordCompressor(const char* path, TCompressedSink& sink)
        : path(path), sink(sink), staging(new unsigned char[kStagingSize]) {
        if (!deflater.Ready()) {
            Fail(path, CompressorError(deflater.result));
        }
        NextBlock();
    }

    void Add(std::string_view record) {
        if (record.size() > kStagingSize - staged) {
            Compress(staging.get(), staged, Z_NO_FLUSH);
            staged = 0;
            if (record.size() > kStagingSize) {
                Compress(reinterpret_cast<const unsigned char*>(record.data()), record.size(), Z_NO_FLUSH);
                return;
            }
        }
        std::memcpy(staging.get() + staged, record.data(), record.size());
        staged += record.size();
    }

    // Ends the stream and hands over its last bytes, unless they are all there
    // is: those stay in LastBlock. Returns the exact number of compressed bytes.
    std::uint64_t Finish() {
        Compress(staging.get(), staged, Z_FINISH);
        staged = 0;
        if (sink.Empty()) {
            compressedSize = static_cast<std::size_t>(deflater.stream.next_out - block);
        } else {
            HandBlock();
        }
        return compressedSize;
    }

    const unsigned char* LastBlock() const { return block; }

    // Length of the records before compression.
    std::uint64_t PayloadSize() const { return payloadSize; }

private:
    static constexpr std::size_t kStagingSize = 1 << 16;

    void Compress(const unsigned char* bytes, std::size_t size, int flush) {
        // zlib takes a call without input and without flushing for an error.
        if (size == 0 && flush == Z_NO_FLUSH) {
            return;
        }
        payloadSize += size;
        // The container's length fields are 32 bits wide; so is zlib's input count.
        if (payloadSize > std::numeric_limits<std::uint32_t>::max()) {
            Fail(path, ERROR_FILE_TOO_LARGE);
        }
        deflater.stream.next_in = const_cast<unsigned char*>(bytes);
        deflater.stream.avail_in = static_cast<uInt>(size);
        while (true) {
            deflater.result = deflate(&deflater.stream, flush);
            bool outputFull = deflater.stream.avail_out == 0;
            // Any other result would repeat for ever with the same buffers.
            if (deflater.result != Z_OK && deflater.result != Z_STREAM_END &&
                !(deflater.result == Z_BUF_ERROR && outputFull)) {
                Fail(path, CompressorError(deflater.result));
            }
            if (deflater.result == Z_STREAM_END || (flush == Z_NO_FLUSH && deflater.stream.avail_in == 0)) {
                break;
            }
            if (outputFull) {
                HandBlock();
                NextBlock();
            }
        }
    }

    void NextBlock() {
        block = sink.NextBlock();
        deflater.stream.next_out = block;
        deflater.stream.avail_out = static_cast<uInt>(TCompressedSink::kBlockSize);
    }

    void HandBlock() {
        auto size = static_cast<std::size_t>(deflater.stream.next_out - block);
        compressedSize += size;
        // The whole file's size has to fit the header's 32-bit length field.
        if (compressedSize > std::numeric_limits<std::uint32_t>::max() - kContainerOverhead) {
            Fail(path, ERROR_FILE_TOO_LARGE);
        }
        DWORD error = 0;
        if (!sink.Hand(size, error)) {
            Fail(path, error);
        }
    }

    const char* path;
    TDeflateStream deflater;
    TCompressedSink& sink;
    unsigned char* block = nullptr;
    std::uint64_t compressedSize = 0;
    std::unique_ptr<unsigned char[]> staging;
    std::size_t staged = 0;
    std::uint64_t payloadSize = 0;
};

void FillPropertiesHeader(unsigned char* header, std::uint64_t compressedLength, std::uint64_t payloadSize) {
    auto compressedSize = static_cast<std::uint32_t>(compressedLength);
    PutChunkFrame(header, kPropertiesTag, 28 + compressedSize);
    PutU32(header + 12, compressedSize);
    PutU32(header + 16, 0);
    PutU32(header + 36, static_cast<std::uint32_t>(payloadSize));
}

}  // namespace

bool WriteFileHeader(TFile& file, const char* path) {
    unsigned char header[kFileHeaderSize] = {};
    std::memcpy(header, kFileIdentification, sizeof kFileIdentification - 1);
    DWORD size = file.Size();
    if (size != INVALID_FILE_SIZE && size >= kFileHeaderSize) {
        PutU32(header + 32, static_cast<std::uint32_t>(size - kFileHeaderSize));
    }
    file.Seek(0, FILE_BEGIN);
    WriteAll(file, path, header, sizeof header);
    return true;
}

bool WritePropertiesChunk(TFile& file, const char* path, const PropertyMap& properties) {
    unsigned char header[kPropertiesChunkHeaderSize] = {};
    std::uint64_t compressedLength = 0;
    std::uint64_t payloadSize = 0;
    bool streamed = false;
    try {
        // The chunk's header holds the length and digest of the compressed bytes
        // after it: a stream longer than one block goes out behind room for the
        // header, which is written when they are all out.
        TCompressedSink sink(file, sizeof header);
        TRecordCompressor compressor(path, sink);
        properties.VisitRecords([&compressor](std::string_view record) { compressor.Add(record); });
        compressedLength = compressor.Finish();
        payloadSize = compressor.PayloadSize();
        streamed = !sink.Empty();
        if (streamed) {
            DWORD error = 0;
            if (!sink.Finish(header + 20, error)) {
                Fail(path, error);
            }
        } else {
            TNux::ComputeMd5(compressor.LastBlock(), compressedLength, header + 20);
            FillPropertiesHeader(header, compressedLength, payloadSize);
            WriteAll(file, path, header, sizeof header);
            WriteAll(file, path, compressor.LastBlock(), compressedLength);
            return true;
        }
    } catch (const std::bad_alloc&) {
        Fail(path, ERROR_NOT_ENOUGH_MEMORY);
    }
    FillPropertiesHeader(header, compressedLength, payloadSize);
    // Back over the compressed bytes to the header's room, and on to the end.
    const auto back = -static_cast<std::int64_t>(compressedLength + sizeof header);
    auto backHigh = static_cast<LONG>(back >> 32);
    auto backLow = static_cast<LONG>(static_cast<DWORD>(back & 0xFFFFFFFF));
    SetLastError(0);
    if (file.Seek(backLow, FILE_CURRENT, &backHigh) == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
        Fail(path, GetLastError());
    }
    WriteAll(file, path, header, sizeof header);
    LONG endHigh = 0;
    SetLastError(0);
    if (file.Seek(0, FILE_END, &endHigh) == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
        Fail(path, GetLastError());
    }
    return true;
}

bool WriteEndChunk(TFile& file, const char* path) {
    unsigned char chunk[kChunkFrameSize] = {};
    PutChunkFrame(chunk, kEndTag, 0);
    WriteAll(file, path, chunk, sizeof chunk);
    return true;
}
