#include "generator/PropertyMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "generator/KeySort.h"

namespace {

// Unsigned byte order, a prefix first: what std::string_view's compare gives,
// since char_traits<char> compares as unsigned char.
bool KeyLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

// The top byte of the key's first word (0 for an empty key, as the word is).
unsigned char FirstByte(std::string_view key) { return key.empty() ? 0 : static_cast<unsigned char>(key[0]); }

// Moves the references into the groups of their first bytes, in the order of the
// bytes, in place: each moves in a cycle to its group's next free place.
void GroupByFirstByte(TRecordStore::TRef* refs, unsigned char* bytes, const std::size_t (&counts)[256]) {
    std::size_t next[256];
    std::size_t end[256];
    std::size_t sum = 0;
    for (int byte = 0; byte < 256; ++byte) {
        next[byte] = sum;
        sum += counts[byte];
        end[byte] = sum;
    }
    for (int byte = 0; byte < 256; ++byte) {
        while (next[byte] < end[byte]) {
            TRecordStore::TRef moving = refs[next[byte]];
            unsigned char home = bytes[next[byte]];
            while (home != byte) {
                const std::size_t slot = next[home]++;
                std::swap(moving, refs[slot]);
                std::swap(home, bytes[slot]);
            }
            refs[next[byte]] = moving;
            bytes[next[byte]] = home;
            ++next[byte];
        }
    }
}

}  // namespace

void PropertyMap::Set(std::string_view key, std::string_view value) {
    if (settled) {
        Unsettle();
    }
    slots.Reserve((count + 1) * sizeof(TRef));
    firstBytes.Reserve(count + 1);
    TRef ref = store.Add(key, value);
    if (ascending && count > 0 && !KeyLess(store.Locate(lastRef).Key(), key)) {
        ascending = false;
    }
    Refs()[count] = ref;
    firstBytes.Data()[count] = FirstByte(key);
    ++count;
    lastRef = ref;
}

void PropertyMap::Unsettle() {
    firstBytes.Reserve(count);
    const TRef* refs = Refs();
    unsigned char* bytes = firstBytes.Data();
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchAhead(refs, i);
        bytes[i] = FirstByte(store.Locate(refs[i]).Key());
    }
    settled = false;
}

void PropertyMap::Settle() const {
    if (settled) {
        return;
    }
    std::size_t kept = count;
    if (!ascending) {
        const unsigned char* bytes = firstBytes.Data();
        std::size_t counts[256] = {};
        for (std::size_t i = 0; i < count; ++i) {
            ++counts[bytes[i]];
        }
        // The references move up by the size of the largest group, so that below
        // each group lies room enough for its entries of the key sort, twice its
        // size: they are made there and sorted, and the references that stay land
        // at or before the group's place, behind what a watch may be reading
        // meanwhile. The room is first written once the first bytes are given
        // back. Where memory runs short, the groups are sorted in place by whole
        // keys instead, slower but to the same order: a read never fails.
        const std::size_t largest = *std::max_element(std::begin(counts), std::end(counts));
        bool roomy = true;
        try {
            slots.Reserve((count + largest) * sizeof(TRef));
        } catch (const std::bad_alloc&) {
            roomy = false;
        }
        TRef* refs = Refs();
        GroupByFirstByte(refs, firstBytes.Data(), counts);
        firstBytes.Free();
        const std::size_t shift = roomy ? largest : 0;
        if (roomy) {
            std::memmove(refs + shift, refs, count * sizeof(TRef));
        }
        // Keys of different first bytes never meet again: each group is sorted on
        // its own and final once it is.
        kept = 0;
        std::size_t start = 0;
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::size_t size = counts[byte];
            if (size == 0) {
                continue;
            }
            TRef* group = refs + shift + start;
            if (!roomy) {
                kept = SortInPlace(group, size, kept);
                start += size;
                if (watch != nullptr) {
                    watch->Settled(kept, false);
                }
                continue;
            }
            // The entries end where the group ends: the i-th entry lies below the
            // references after the i-th.
            auto* entries = reinterpret_cast<TKeyEntry*>(group + size - 2 * size);
            for (std::size_t i = 0; i < size; ++i) {
                if (i + TRecordStore::kPrefetchDistance < size) {
                    store.Prefetch(group[i + TRecordStore::kPrefetchDistance]);
                }
                const TRef ref = group[i];
                entries[i] = MakeKeyEntry(store, ref);
            }
            SortByKey(entries, entries + size, store);
            for (std::size_t i = 0; i < size; ++i) {
                const TRef ref = entries[i].ref;
                if (ref != TRecordStore::kNoRecord) {
                    refs[kept++] = ref;
                }
            }
            start += size;
            if (watch != nullptr) {
                watch->Settled(kept, false);
            }
        }
    }
    firstBytes.Free();
    count = kept;
    // A watcher may still be reading the references where they are.
    if (watch == nullptr) {
        slots.Shrink(count * sizeof(TRef));
    }
    settled = true;
    // Sets that follow in ascending order again need no sort.
    if (count > 0) {
        ascending = true;
        lastRef = Refs()[count - 1];
    }
    if (watch != nullptr) {
        watch->Settled(count, true);
        watch = nullptr;
    }
}

// Sorts the group's references by key and, of equal keys, by age, then moves
// the latest of each key to refs[kept] on; returns the new kept.
std::size_t PropertyMap::SortInPlace(TRef* group, std::size_t size, std::size_t kept) const {
    std::sort(group, group + size, [this](TRef a, TRef b) {
        int order = store.Locate(a).Key().compare(store.Locate(b).Key());
        return order != 0 ? order < 0 : a < b;
    });
    TRef* refs = Refs();
    for (std::size_t i = 0; i < size; ++i) {
        if (i + 1 == size || store.Locate(group[i]).Key() != store.Locate(group[i + 1]).Key()) {
            refs[kept++] = group[i];
        }
    }
    return kept;
}

void PropertyMap::Watch(TSettleWatch* next) const {
    if (next != nullptr && settled) {
        next->Settled(count, true);
        return;
    }
    watch = next;
}

std::string_view PropertyMap::Get(std::string_view key) const {
    Settle();
    const TRef* refs = Refs();
    const TRef* found = std::lower_bound(
        refs, refs + count, key, [this](TRef ref, std::string_view k) { return KeyLess(store.Locate(ref).Key(), k); });
    if (found == refs + count || store.Locate(*found).Key() != key) {
        return std::string_view();
    }
    return store.Locate(*found).Value();
}

std::size_t PropertyMap::Count() const {
    Settle();
    return count;
}

void PropertyMap::Clear() {
    slots.Free();
    firstBytes.Free();
    count = 0;
    settled = true;
    ascending = true;
    lastRef = 0;
    store.Clear();
}
