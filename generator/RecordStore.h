// The record store: every record "key=value\0" kept in large blocks and found
// again by a 64-bit reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "generator/BlockSupply.h"

// A reference packs the block, the offset in it and both sizes; a record whose
// sizes do not fit is stored behind a header that holds them. References grow
// with every Add, so of two records the later one has the larger reference.
class TRecordStore {
public:
    using TRef = std::uint64_t;
    // A reference that no record has.
    static constexpr TRef kNoRecord = ~TRef{0};

    struct TRecord {
        const char* bytes;
        std::size_t keySize;
        std::size_t valueSize;
        std::string_view Key() const { return {bytes, keySize}; }
        std::string_view Value() const { return {bytes + keySize + 1, valueSize}; }
        // The bytes "key=value" and the NUL.
        std::string_view Whole() const { return {bytes, keySize + valueSize + 2}; }
    };

    TRecordStore() = default;
    TRecordStore(const TRecordStore&) = delete;
    TRecordStore& operator=(const TRecordStore&) = delete;

    // Stores the record "key=value\0" and returns its reference. Throws
    // std::bad_alloc when memory runs out; the records stored before stay.
    TRef Add(std::string_view key, std::string_view value);

    // The record that Add gave ref for.
    TRecord Locate(TRef ref) const {
        const char* at = blocks[ref >> kBlockShift].get() + ((ref >> 2 * kSizeBits) & kOffsetMask);
        std::size_t keySize = (ref >> kSizeBits) & kSizeMask;
        if (keySize != 0) {
            return {at, keySize, ref & kSizeMask};
        }
        return LocateWithHeader(at);
    }

    // Eight key bytes of the record from depth on, big-endian, zero-padded. Keys
    // from a source hold no NUL, so a key that ends inside the word sorts before
    // every key that goes on.
    std::uint64_t KeyWordAt(TRef ref, std::size_t depth) const {
        TRecord record = Locate(ref);
        if (depth >= record.keySize) {
            return 0;
        }
        unsigned char bytes[8];
        std::memcpy(bytes, record.bytes + depth, 8);
        std::uint64_t word = 0;
        for (unsigned char byte : bytes) {
            word = (word << 8) | byte;
        }
        std::size_t left = record.keySize - depth;
        if (left < 8) {
            word &= ~std::uint64_t{0} << (8 * (8 - left));
        }
        return word;
    }

    // Records read in another order than they were added lie scattered over the
    // storage: asking for one this many steps ahead hides most of the wait for
    // memory.
    static constexpr std::size_t kPrefetchDistance = 16;

    // Asks for the record's bytes from offset on, ahead of reading them.
    void Prefetch(TRef ref, std::size_t offset = 0) const {
#if defined(__GNUC__)
        __builtin_prefetch(Locate(ref).bytes + offset);
#else
        (void)ref;
        (void)offset;
#endif
    }

    // Moves every record of later behind this store's and returns what to add to
    // a reference of later's to find its record here (so later's records come
    // after this store's, and later ends empty). Throws std::bad_alloc, with both
    // stores as they were, when memory runs out.
    TRef Append(TRecordStore& later);

    // Gives back the memory of the last block beyond its records until the next
    // Add writes there, and stops making blocks ahead: once the records are in,
    // both would only lie idle. The records stay as they are.
    void ReleaseIdle() const;

    // While the store holds no more blocks than fit below it, the top byte of
    // every reference is 0: a caller may keep a byte of its own there meanwhile.
    static constexpr int kTopByteShift = 56;
    bool TopByteUnused() const { return blocks.size() <= (std::size_t{1} << (kTopByteShift - kBlockShift)); }

    // Removes every record and gives back the memory that held them.
    void Clear();

private:
    static constexpr int kSizeBits = 10;
    static constexpr int kOffsetBits = 21;
    static constexpr int kBlockShift = 2 * kSizeBits + kOffsetBits;
    static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << kSizeBits) - 1;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;

    static TRecord LocateWithHeader(const char* at);
    char* Allocate(std::size_t size, TRef& ref);

    // Blocks carry eight bytes beyond their size, so that a key's bytes can be
    // loaded eight at a time anywhere in them. The first block and those of
    // oversize records come from the heap, the others are large blocks.
    using TBlock = std::unique_ptr<char[], void (*)(char*)>;
    std::vector<TBlock> blocks;
    std::size_t blockUsed = 0;
    std::size_t blockSize = 0;
    // Once the store is large, the next block is made ready ahead, until the
    // records are all in.
    mutable std::unique_ptr<TBlockSupply> supply;
};
