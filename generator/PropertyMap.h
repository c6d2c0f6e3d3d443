// The property set: one value per key, visited in ascending order of the keys'
// unsigned bytes (a key stands before every longer key that begins with it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "GrowableBuffer.h"

class PropertyMap {
public:
    PropertyMap() = default;
    PropertyMap(const PropertyMap&) = delete;
    PropertyMap& operator=(const PropertyMap&) = delete;

    // Inserts the key with the value, or gives a present key the new value.
    void Set(std::string_view key, std::string_view value);

    // The key's value, or the empty text when the key is absent.
    std::string_view Get(std::string_view key) const;

    // The number of properties.
    std::size_t Count() const;

    // Removes every property and gives back the memory that held them.
    void Clear();

    // Calls visit(key, value) for every property in key order.
    template <typename Visitor>
    void Visit(Visitor&& visit) const {
        Settle();
        const std::uint64_t* refs = Refs();
        for (std::size_t i = 0; i < count; ++i) {
            PrefetchAhead(refs, i);
            TStored stored = Locate(refs[i]);
            visit(stored.Key(), stored.Value());
        }
    }

    // Calls visit(record) for every property in key order, the record being the
    // bytes "key=value" and a NUL.
    template <typename Visitor>
    void VisitRecords(Visitor&& visit) const {
        Settle();
        const std::uint64_t* refs = Refs();
        for (std::size_t i = 0; i < count; ++i) {
            PrefetchAhead(refs, i);
            TStored stored = Locate(refs[i]);
            visit(std::string_view(stored.bytes, stored.keySize + stored.valueSize + 2));
        }
    }

private:
    // Every Set stores its record "key=value\0" in a storage block and appends a
    // reference to it. A reference packs the block, the offset in it and both
    // sizes; a record whose sizes do not fit is stored behind a header that holds
    // them. References grow with every Set, so the larger of two for equal keys is
    // the later one.
    struct TStored {
        const char* bytes;
        std::size_t keySize;
        std::size_t valueSize;
        std::string_view Key() const { return {bytes, keySize}; }
        std::string_view Value() const { return {bytes + keySize + 1, valueSize}; }
    };

    // Until the first read after them, Sets are kept as entries: a reference and
    // eight key bytes for sorting. The read sorts them, keeps the latest of each
    // key and packs the references alone, half the size, in key order.
    struct TEntry {
        std::uint64_t prefix;
        std::uint64_t ref;
    };

    static constexpr int kSizeBits = 10;
    static constexpr int kOffsetBits = 21;
    static constexpr int kBlockShift = 2 * kSizeBits + kOffsetBits;
    static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << kSizeBits) - 1;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;

    TStored Locate(std::uint64_t ref) const {
        const char* at = blocks[ref >> kBlockShift].get() + ((ref >> 2 * kSizeBits) & kOffsetMask);
        std::size_t keySize = (ref >> kSizeBits) & kSizeMask;
        if (keySize != 0) {
            return {at, keySize, ref & kSizeMask};
        }
        return LocateWithHeader(at);
    }
    static TStored LocateWithHeader(const char* at);

    // In key order the records lie scattered over the storage: asking for one a
    // few steps ahead hides most of the wait for memory.
    static constexpr std::size_t kPrefetchDistance = 16;
    static void Prefetch(const void* at) {
#if defined(__GNUC__)
        __builtin_prefetch(at);
#else
        (void)at;
#endif
    }
    void PrefetchAhead(const std::uint64_t* refs, std::size_t i) const {
        if (i + kPrefetchDistance < count) {
            Prefetch(Locate(refs[i + kPrefetchDistance]).bytes);
        }
    }

    std::uint64_t Store(std::string_view key, std::string_view value);
    char* Allocate(std::size_t size, std::uint64_t& ref);

    TEntry* Entries() const { return reinterpret_cast<TEntry*>(slots.Data()); }
    std::uint64_t* Refs() const { return reinterpret_cast<std::uint64_t*>(slots.Data()); }

    void Settle() const;
    void Unsettle();
    void SortByKey(TEntry* first, TEntry* last, std::size_t depth) const;
    void DropEarlierEquals(TEntry* first, TEntry* last) const;
    void SortByWholeKey(TEntry* first, TEntry* last) const;
    std::uint64_t KeyWordAt(std::uint64_t ref, std::size_t depth) const;

    // Entries while unsettled, packed references in key order while settled.
    mutable TGrowableBuffer slots;
    mutable std::size_t count = 0;
    mutable bool settled = true;
    // True while every key came after the one before it: no sort is needed.
    mutable bool ascending = true;
    mutable std::uint64_t lastRef = 0;

    // Blocks carry eight bytes beyond their size, so that a key's bytes can be
    // loaded eight at a time anywhere in them. The first block and those of
    // oversize records come from the heap, the others are large blocks.
    using TBlock = std::unique_ptr<char[], void (*)(char*)>;
    std::vector<TBlock> blocks;
    std::size_t blockUsed = 0;
    std::size_t blockSize = 0;
};
