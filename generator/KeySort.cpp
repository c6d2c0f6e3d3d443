#include "generator/KeySort.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// Runs shorter than this are sorted by comparison: a pass of the radix sort costs
// its 256 buckets however few entries it moves.
constexpr std::size_t kSmallRun = 256;
// Past this depth (only keys longer than a source line reach it) runs are sorted
// by whole keys instead of going deeper word by word.
constexpr std::size_t kDeepestWord = 1024;

// Counts the entries by their prefix's byte at shift; returns the largest count.
std::size_t CountBytes(const TKeyEntry* first, const TKeyEntry* last, int shift, std::size_t (&counts)[256]) {
    std::fill(std::begin(counts), std::end(counts), std::size_t{0});
    for (const TKeyEntry* at = first; at != last; ++at) {
        ++counts[(at->prefix >> shift) & 0xFF];
    }
    return *std::max_element(std::begin(counts), std::end(counts));
}

// The byte at shift of an entry's prefix, the bucket of MoveIntoBuckets.
auto PrefixByte(int shift) {
    return [shift](const TKeyEntry& entry) { return static_cast<std::size_t>((entry.prefix >> shift) & 0xFF); };
}

// Moves the entries into the buckets of their prefix's byte at shift, in the
// order of the bytes; counts receives each bucket's size.
void Distribute(TKeyEntry* first, TKeyEntry* last, int shift, std::size_t (&counts)[256]) {
    CountBytes(first, last, shift, counts);
    MoveIntoBuckets(first, counts, PrefixByte(shift));
}

// Sorts by prefix, one byte at a time from the byte at shift down (in-place
// radix sort): entries move in cycles into their byte's bucket, then each bucket
// is sorted by the next byte. The order among equal prefixes is not kept.
void SortByPrefix(TKeyEntry* first, TKeyEntry* last, int shift) {
    const std::size_t size = static_cast<std::size_t>(last - first);
    if (size < kSmallRun) {
        std::sort(first, last, [](const TKeyEntry& a, const TKeyEntry& b) { return a.prefix < b.prefix; });
        return;
    }
    std::size_t counts[256];
    // Keys that share their beginnings share bytes of their prefixes: where all
    // entries have the same byte, one pass finds the next byte in which any
    // differ, and nothing moves for the bytes between.
    while (CountBytes(first, last, shift, counts) == size) {
        std::uint64_t differ = 0;
        for (const TKeyEntry* at = first; at != last; ++at) {
            differ |= at->prefix ^ first->prefix;
        }
        differ &= (std::uint64_t{1} << shift) - 1;
        if (differ == 0) {
            return;
        }
        do {
            shift -= 8;
        } while (((differ >> shift) & 0xFF) == 0);
    }
    MoveIntoBuckets(first, counts, PrefixByte(shift));
    if (shift == 0) {
        return;
    }
    std::size_t start = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (counts[byte] > 1) {
            SortByPrefix(first + start, first + start + counts[byte], shift - 8);
        }
        start += counts[byte];
    }
}

class TKeySort {
public:
    explicit TKeySort(const TRecordStore& store) : store(store) {}

    // Sorts by key eight bytes at a time, the prefixes holding the words at
    // depth: by that word, then each run of equal words whose keys go on by the
    // next word.
    void SortFrom(TKeyEntry* first, TKeyEntry* last, std::size_t depth) const;

private:
    void DropEarlierEquals(TKeyEntry* first, TKeyEntry* last) const;
    void SortByWholeKey(TKeyEntry* first, TKeyEntry* last) const;

    const TRecordStore& store;
};

void TKeySort::SortFrom(TKeyEntry* first, TKeyEntry* last, std::size_t depth) const {
    SortByPrefix(first, last, 56);
    const std::size_t next = depth + 8;
    for (TKeyEntry* run = first; run != last;) {
        TKeyEntry* end = run + 1;
        bool goesOn = store.Locate(run->ref).keySize > next;
        for (; end != last && end->prefix == run->prefix; ++end) {
            goesOn = goesOn || store.Locate(end->ref).keySize > next;
        }
        if (end - run > 1) {
            if (!goesOn) {
                DropEarlierEquals(run, end);
            } else if (next >= kDeepestWord) {
                SortByWholeKey(run, end);
            } else {
                for (TKeyEntry* entry = run; entry != end; ++entry) {
                    // The keys lie scattered over the storage now; asking ahead,
                    // past this run too, hides most of the wait for memory.
                    if (last - entry > static_cast<std::ptrdiff_t>(TRecordStore::kPrefetchDistance)) {
                        store.Prefetch(entry[TRecordStore::kPrefetchDistance].ref, next);
                    }
                    entry->prefix = store.KeyWordAt(entry->ref, next);
                }
                SortFrom(run, end, next);
            }
        }
        run = end;
    }
}

void TKeySort::SortByWholeKey(TKeyEntry* first, TKeyEntry* last) const {
    std::sort(first, last, [this](const TKeyEntry& a, const TKeyEntry& b) {
        int order = store.Locate(a.ref).Key().compare(store.Locate(b.ref).Key());
        return order != 0 ? order < 0 : a.ref < b.ref;
    });
    for (TKeyEntry* at = first; at + 1 != last; ++at) {
        if (store.Locate(at->ref).Key() == store.Locate((at + 1)->ref).Key()) {
            at->ref = TRecordStore::kNoRecord;
        }
    }
}

// The keys of the run all end inside the same word. They are equal unless a key
// holds NUL bytes (which only a caller other than a source can give): then the
// shorter key comes first.
void TKeySort::DropEarlierEquals(TKeyEntry* first, TKeyEntry* last) const {
    std::sort(first, last, [this](const TKeyEntry& a, const TKeyEntry& b) {
        std::size_t aSize = store.Locate(a.ref).keySize;
        std::size_t bSize = store.Locate(b.ref).keySize;
        return aSize != bSize ? aSize < bSize : a.ref < b.ref;
    });
    for (TKeyEntry* at = first; at + 1 != last; ++at) {
        if (store.Locate(at->ref).keySize == store.Locate((at + 1)->ref).keySize) {
            at->ref = TRecordStore::kNoRecord;
        }
    }
}

}  // namespace

void SortByKey(TKeyEntry* first, TKeyEntry* last, const TRecordStore& store, TSortProgress* progress) {
    TKeySort sort(store);
    if (progress == nullptr || last - first < static_cast<std::ptrdiff_t>(kSmallRun)) {
        sort.SortFrom(first, last, 0);
        if (progress != nullptr) {
            progress->Sorted(last);
        }
        return;
    }
    // Keys of different first bytes never meet again: each such bucket is
    // sorted on its own, and final once it is.
    std::size_t counts[256];
    Distribute(first, last, 56, counts);
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (counts[byte] == 0) {
            continue;
        }
        TKeyEntry* end = first + counts[byte];
        sort.SortFrom(first, end, 0);
        progress->Sorted(end);
        first = end;
    }
}
