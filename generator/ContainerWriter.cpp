#include "generator/ContainerWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

#include "generator/DeflateStream.h"
#include "generator/GrowableBuffer.h"
#include "toolkit/Error.h"
#include "toolkit/Message.h"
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

DWORD CompressorError(int result) { return result == Z_MEM_ERROR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA; }

// Compresses the records, each "key=value\0" in the map's order, as one zlib stream
// into a buffer that grows in steps of 1024 bytes. The records reach the
// compressor through a staging buffer rather than as one payload copy: zlib gives
// the same bytes either way, and a large property set is not held twice.
class TRecordCompressor {
public:
    TRecordCompressor(const char* path, TGrowableBuffer& compressed)
        : path(path), compressed(compressed), staging(new unsigned char[kStagingSize]) {
        if (!deflater.Ready()) {
            Fail(path, CompressorError(deflater.result));
        }
        compressed.Reserve(kCompressedBufferStep);
        compressedSize = kCompressedBufferStep;
        deflater.stream.next_out = compressed.Data();
        deflater.stream.avail_out = static_cast<uInt>(kCompressedBufferStep);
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

    // Ends the stream; returns the exact number of compressed bytes.
    std::size_t Finish() {
        Compress(staging.get(), staged, Z_FINISH);
        staged = 0;
        compressedSize = deflater.stream.total_out;
        return compressedSize;
    }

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
                Grow();
            }
        }
    }

    // The logical size steps by 1024 bytes; the block underneath grows
    // geometrically, so a large output is not copied at every step.
    void Grow() {
        std::size_t size = compressedSize;
        compressed.Reserve(size + kCompressedBufferStep);
        compressedSize = size + kCompressedBufferStep;
        deflater.stream.next_out = compressed.Data() + size;
        deflater.stream.avail_out = static_cast<uInt>(kCompressedBufferStep);
    }

    const char* path;
    TDeflateStream deflater;
    TGrowableBuffer& compressed;
    std::size_t compressedSize = 0;
    std::unique_ptr<unsigned char[]> staging;
    std::size_t staged = 0;
    std::uint64_t payloadSize = 0;
};

}  // namespace

bool WriteFileHeader(TFile& file, const char* path) {
    unsigned char header[ZovFormat::kHeaderSize] = {};
    std::memcpy(header, ZovFormat::kIdentification, ZovFormat::kIdentificationSize);
    DWORD size = file.Size();
    if (size != INVALID_FILE_SIZE && size >= ZovFormat::kHeaderSize) {
        ZovFormat::PutU32(header + ZovFormat::kHeaderLengthOffset,
                          static_cast<std::uint32_t>(size - ZovFormat::kHeaderSize));
    }
    file.Seek(0, FILE_BEGIN);
    WriteAll(file, path, header, sizeof header);
    return true;
}

bool WritePropertiesChunk(TFile& file, const char* path, const PropertyMap& properties) {
    TGrowableBuffer compressed;
    std::size_t compressedLength = 0;
    std::uint64_t payloadSize = 0;
    try {
        TRecordCompressor compressor(path, compressed);
        properties.VisitRecords([&compressor](std::string_view record) { compressor.Add(record); });
        compressedLength = compressor.Finish();
        payloadSize = compressor.PayloadSize();
    } catch (const std::bad_alloc&) {
        Fail(path, ERROR_NOT_ENOUGH_MEMORY);
    }
    // The whole file's size has to fit the header's 32-bit length field.
    if (compressedLength > std::numeric_limits<std::uint32_t>::max() - ZovFormat::kContainerOverhead) {
        Fail(path, ERROR_FILE_TOO_LARGE);
    }
    auto compressedSize = static_cast<std::uint32_t>(compressedLength);
    unsigned char header[ZovFormat::kZovHeaderSize] = {};
    unsigned char* fields = header + ZovFormat::kChunkFrameSize;
    ZovFormat::PutChunkFrame(header, ZovFormat::kZovTag, ZovFormat::kZovFixedSize + compressedSize);
    ZovFormat::PutU32(fields + ZovFormat::kZovCompressedLengthOffset, compressedSize);
    ZovFormat::PutU32(fields + ZovFormat::kZovReservedOffset, 0);
    TNux::ComputeMd5(compressed.Data(), compressedLength, fields + ZovFormat::kZovDigestOffset);
    ZovFormat::PutU32(fields + ZovFormat::kZovUncompressedLengthOffset, static_cast<std::uint32_t>(payloadSize));
    WriteAll(file, path, header, sizeof header);
    WriteAll(file, path, compressed.Data(), compressedLength);
    return true;
}

bool WriteEndChunk(TFile& file, const char* path) {
    unsigned char chunk[ZovFormat::kChunkFrameSize] = {};
    ZovFormat::PutChunkFrame(chunk, ZovFormat::kEndTag, 0);
    WriteAll(file, path, chunk, sizeof chunk);
    return true;
}
