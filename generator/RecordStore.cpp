#include "generator/RecordStore.h"

#include <algorithm>
#include <new>

#include "toolkit/platform/LargeMemory.h"

namespace {

// Sources give records of at most 1024 bytes; the first block is small so that
// a short run takes little memory and stays within the heap the C library starts
// with, the later ones large so that few are needed.
constexpr std::size_t kFirstBlockSize = 1 << 12;
constexpr std::size_t kBlockSlack = 8;
constexpr std::size_t kBlockSize = TNux::kLargeBlockSize - kBlockSlack;
constexpr std::size_t kMaxBlocks = std::size_t{1} << 23;
// A store this many blocks large gets its next blocks made ready ahead: smaller
// ones fill before a second thread would pay.
constexpr std::size_t kSupplyFrom = 24;

void FreeHeapBlock(char* block) { delete[] block; }
void FreeLargeBlock(char* block) { TNux::FreeLargeBlock(block); }

struct THeader {
    std::uint64_t keySize;
    std::uint64_t valueSize;
};

}  // namespace

TRecordStore::TRecord TRecordStore::LocateWithHeader(const char* at) {
    THeader header;
    std::memcpy(&header, at, sizeof header);
    return {at + sizeof header, static_cast<std::size_t>(header.keySize), static_cast<std::size_t>(header.valueSize)};
}

char* TRecordStore::Allocate(std::size_t size, TRef& ref) {
    if (blocks.empty() || blockSize - blockUsed < size) {
        std::size_t newSize = blocks.empty() ? kFirstBlockSize : kBlockSize;
        // A record too large for a block gets one of its own, at offset 0.
        newSize = std::max(newSize, size);
        if (blocks.size() >= kMaxBlocks || newSize > static_cast<std::size_t>(-1) - kBlockSlack) {
            throw std::bad_alloc();
        }
        TBlock block(nullptr, FreeHeapBlock);
        if (newSize == kBlockSize) {
            if (supply == nullptr && blocks.size() >= kSupplyFrom) {
                supply = std::make_unique<TBlockSupply>();
            }
            void* large = supply != nullptr ? supply->Take() : TNux::AllocateLargeBlock();
            block = TBlock(static_cast<char*>(large), FreeLargeBlock);
            if (block == nullptr) {
                throw std::bad_alloc();
            }
        } else {
            block = TBlock(new char[newSize + kBlockSlack], FreeHeapBlock);
        }
        blocks.push_back(std::move(block));
        blockSize = newSize;
        blockUsed = 0;
    }
    ref = (static_cast<TRef>(blocks.size() - 1) << kBlockShift) | (static_cast<TRef>(blockUsed) << 2 * kSizeBits);
    char* at = blocks.back().get() + blockUsed;
    blockUsed += size;
    return at;
}

TRecordStore::TRef TRecordStore::Add(std::string_view key, std::string_view value) {
    const std::size_t recordSize = key.size() + value.size() + 2;
    const bool packed = !key.empty() && key.size() <= kSizeMask && value.size() <= kSizeMask;
    TRef ref = 0;
    char* at;
    if (packed) {
        at = Allocate(recordSize, ref);
        ref |= (static_cast<TRef>(key.size()) << kSizeBits) | value.size();
    } else {
        if (recordSize > static_cast<std::size_t>(-1) - sizeof(THeader)) {
            throw std::bad_alloc();
        }
        at = Allocate(sizeof(THeader) + recordSize, ref);
        THeader header{key.size(), value.size()};
        std::memcpy(at, &header, sizeof header);
        at += sizeof header;
    }
    std::memcpy(at, key.data(), key.size());
    at[key.size()] = '=';
    std::memcpy(at + key.size() + 1, value.data(), value.size());
    at[key.size() + 1 + value.size()] = '\0';
    return ref;
}

TRecordStore::TRef TRecordStore::Append(TRecordStore& later) {
    const TRef shift = static_cast<TRef>(blocks.size()) << kBlockShift;
    if (later.blocks.empty()) {
        return shift;
    }
    if (later.blocks.size() > kMaxBlocks - blocks.size()) {
        throw std::bad_alloc();
    }
    blocks.reserve(blocks.size() + later.blocks.size());
    later.supply.reset();
    for (TBlock& block : later.blocks) {
        blocks.push_back(std::move(block));
    }
    // The next Add goes on in later's last block.
    blockSize = later.blockSize;
    blockUsed = later.blockUsed;
    later.Clear();
    return shift;
}

void TRecordStore::ReleaseIdle() const {
    supply.reset();
    if (!blocks.empty() && blockSize == kBlockSize) {
        TNux::ReleaseLargeBlockTail(blocks.back().get(), blockUsed);
    }
}

void TRecordStore::Clear() {
    supply.reset();
    std::vector<TBlock>().swap(blocks);
    blockUsed = 0;
    blockSize = 0;
}
