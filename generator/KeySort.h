// The key sort: orders records by their keys' unsigned bytes (a key before every
// longer key that begins with it) and keeps the latest record of each key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "generator/RecordStore.h"

// A record to sort: its reference and eight bytes of its key, the word the sort
// compares at the depth it has reached.
struct TKeyEntry {
    std::uint64_t prefix;
    TRecordStore::TRef ref;
};

// The entry of a record to sort, holding its key's first word.
inline TKeyEntry MakeKeyEntry(const TRecordStore& store, TRecordStore::TRef ref) {
    return TKeyEntry{store.KeyWordAt(ref, 0), ref};
}

// Sorts the entries, each made by MakeKeyEntry, by key. Of equal keys only the
// latest record (the largest reference) keeps its entry's reference; the other
// entries get TRecordStore::kNoRecord. The prefixes are left changed. When given,
// progress hears each time the entries before upTo are in their final order,
// the sort going on only beyond them (the last time with last).
class TSortProgress {
public:
    virtual void Sorted(const TKeyEntry* upTo) = 0;

protected:
    ~TSortProgress() = default;
};
void SortByKey(TKeyEntry* first, TKeyEntry* last, const TRecordStore& store, TSortProgress* progress = nullptr);

// Moves the items into the buckets of byteOf(item), in the order of the bytes, in
// place, counts holding each bucket's size: each item moves in a cycle to its
// bucket's next free place. The radix step of the key sort, and the grouping of
// references before it.
template <typename TItem, typename TByteOf>
void MoveIntoBuckets(TItem* items, const std::size_t (&counts)[256], TByteOf byteOf) {
    std::size_t next[256];
    std::size_t end[256];
    std::size_t sum = 0;
    for (int byte = 0; byte < 256; ++byte) {
        next[byte] = sum;
        sum += counts[byte];
        end[byte] = sum;
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        while (next[byte] < end[byte]) {
            TItem moving = items[next[byte]];
            for (std::size_t home = byteOf(moving); home != byte; home = byteOf(moving)) {
                std::swap(moving, items[next[home]++]);
            }
            items[next[byte]++] = moving;
        }
    }
}
