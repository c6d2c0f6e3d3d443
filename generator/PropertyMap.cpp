#include "generator/PropertyMap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "generator/KeySort.h"

namespace {

// Unsigned byte order, a prefix first: what std::string_view's compare gives,
// since char_traits<char> compares as unsigned char.
bool KeyLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

// The key's byte at index, 0 past its end: a shorter key sorts with those that
// go on with a 0 byte, before every other.
unsigned char ByteAt(std::string_view key, std::size_t index) {
    return index < key.size() ? static_cast<unsigned char>(key[index]) : 0;
}

// Moves the references into the groups of their bytes, in the order of the bytes,
// in place: each moves in a cycle to its group's next free place.
void GroupByByte(TRecordStore::TRef* refs, unsigned char* bytes, const std::size_t (&counts)[256]) {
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
    settled = false;
    slots.Reserve((count + 1) * sizeof(TRef));
    TRef ref = store.Add(key, value);
    if (ascending && count > 0 && !KeyLess(store.Locate(lastRef).Key(), key)) {
        ascending = false;
    }
    Refs()[count] = ref;
    ++count;
    lastRef = ref;
}

void PropertyMap::Append(PropertyMap& later) {
    if (later.count == 0) {
        return;
    }
    slots.Reserve((count + later.count) * sizeof(TRef));
    const bool after = count == 0 || KeyLess(store.Locate(lastRef).Key(), later.store.Locate(later.Refs()[0]).Key());
    const TRef shift = store.Append(later.store);
    // later's references go over from their end, a step at a time, and each step
    // gives back the memory it came from: the two lists are never held whole at
    // once.
    constexpr std::size_t kStep = (std::size_t{1} << 18) / sizeof(TRef);
    TRef* refs = Refs() + count;
    for (std::size_t left = later.count; left > 0;) {
        const std::size_t from = left > kStep ? left - kStep : 0;
        const TRef* moved = later.Refs();
        for (std::size_t i = from; i < left; ++i) {
            refs[i] = moved[i] + shift;
        }
        left = from;
        later.slots.Shrink(left * sizeof(TRef));
    }
    settled = false;
    ascending = ascending && later.ascending && after;
    lastRef = later.lastRef + shift;
    count += later.count;
    later.Clear();
}

void PropertyMap::Settle() const {
    if (settled) {
        return;
    }
    // The sort's room and the compressed bytes come next: the rest of the last
    // block of records is not needed before another Set.
    store.ReleaseIdle();
    const std::size_t kept = ascending ? count : SortByGroups();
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

std::size_t PropertyMap::SortByGroups() const {
    // A few keys take less time to sort whole than the table of counts by first
    // byte does to clear and walk.
    constexpr std::size_t kFewToGroup = 32;
    if (count <= kFewToGroup) {
        return SortWhole();
    }
    try {
        firstBytes.Reserve(count);
    } catch (const std::bad_alloc&) {
        // Not even room for the first bytes: slower, but to the same order.
        return SortWhole();
    }
    std::size_t counts[256] = {};
    std::size_t largest = 0;
    const std::size_t unit = CountGroups(counts, largest);
    // The references move up by the size of the largest unit of the sort, so
    // that below each unit lies room enough for its entries of the key sort,
    // twice its size: they are made there and sorted, and the references that
    // stay land at or before the unit's place, behind what a watch may be reading
    // meanwhile. The room is first written once the first bytes are given back.
    // Where memory runs short, the groups are sorted in place by whole keys
    // instead, slower but to the same order: a read never fails.
    bool roomy = true;
    try {
        slots.Reserve((count + unit) * sizeof(TRef));
    } catch (const std::bad_alloc&) {
        roomy = false;
    }
    TRef* refs = Refs();
    GroupByByte(refs, firstBytes.Data(), counts);
    firstBytes.Free();
    const std::size_t shift = roomy ? unit : 0;
    if (roomy) {
        std::memmove(refs + shift, refs, count * sizeof(TRef));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            refs[i] = Untagged(refs[i]);
        }
    }
    // Keys of different first bytes never meet again: each group is sorted on its
    // own and final once it is; so is each part of one first and second byte.
    std::size_t kept = 0;
    std::size_t start = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const std::size_t size = counts[byte];
        if (size == 0) {
            continue;
        }
        TRef* group = refs + shift + start;
        start += size;
        if (!roomy) {
            kept = SortInPlace(group, size, kept);
        } else if (size <= unit) {
            kept = SortUnit(group, size, kept);
        } else {
            std::size_t subCounts[256] = {};
            for (std::size_t i = 0; i < size; ++i) {
                ++subCounts[group[i] >> kTagShift];
            }
            MoveIntoBuckets(group, subCounts, [](TRef ref) { return static_cast<std::size_t>(ref >> kTagShift); });
            for (std::size_t second = 0; second < 256; ++second) {
                if (subCounts[second] != 0) {
                    kept = SortUnit(group, subCounts[second], kept);
                    group += subCounts[second];
                    if (watch != nullptr) {
                        watch->Settled(kept, false);
                    }
                }
            }
        }
        if (watch != nullptr) {
            watch->Settled(kept, false);
        }
    }
    untagMask = ~TRef{0};
    return kept;
}

// Notes each key's first byte and counts the groups of them; returns the size of
// the largest unit of the sort. That is the largest group of one first and second
// byte where those can be counted and the second bytes kept in the references'
// tags, else the largest group. The keys are read in the order of the references,
// after the Sets that of their records in memory.
std::size_t PropertyMap::CountGroups(std::size_t (&counts)[256], std::size_t& largest) const {
    // Pages of counts never written take no memory.
    std::unique_ptr<std::uint32_t, void (*)(void*)> pairCounts(nullptr, std::free);
    if (count >= kSplitGroupsFrom && count <= std::numeric_limits<std::uint32_t>::max() && store.TopByteUnused()) {
        pairCounts.reset(static_cast<std::uint32_t*>(std::calloc(256 * 256, sizeof(std::uint32_t))));
    }
    TRef* refs = Refs();
    unsigned char* bytes = firstBytes.Data();
    std::uint32_t largestPair = 0;
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchAhead(refs, i);
        const std::string_view key = store.Locate(refs[i]).Key();
        const unsigned char first = ByteAt(key, 0);
        bytes[i] = first;
        ++counts[first];
        if (pairCounts != nullptr) {
            const unsigned char second = ByteAt(key, 1);
            largestPair = std::max(largestPair, ++pairCounts.get()[std::size_t{first} << 8 | second]);
            refs[i] |= TRef{second} << kTagShift;
        }
    }
    largest = *std::max_element(std::begin(counts), std::end(counts));
    if (pairCounts == nullptr) {
        return largest;
    }
    untagMask = (TRef{1} << kTagShift) - 1;
    return largestPair;
}

// Sorts the unit's references with their entries of the key sort made below it,
// then moves the latest of each key to refs[kept] on; returns the new kept.
std::size_t PropertyMap::SortUnit(const TRef* unit, std::size_t size, std::size_t kept) const {
    // The entries end where the unit ends: the i-th entry lies below the
    // references after the i-th.
    auto* entries = reinterpret_cast<TKeyEntry*>(const_cast<TRef*>(unit) + size - 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        if (i + TRecordStore::kPrefetchDistance < size) {
            store.Prefetch(Untagged(unit[i + TRecordStore::kPrefetchDistance]));
        }
        const TRef ref = Untagged(unit[i]);
        entries[i] = MakeKeyEntry(store, ref);
    }
    SortByKey(entries, entries + size, store);
    TRef* refs = Refs();
    for (std::size_t i = 0; i < size; ++i) {
        const TRef ref = entries[i].ref;
        if (ref != TRecordStore::kNoRecord) {
            refs[kept++] = ref;
        }
    }
    return kept;
}

std::size_t PropertyMap::SortWhole() const {
    const std::size_t kept = SortInPlace(Refs(), count, 0);
    if (watch != nullptr) {
        watch->Settled(kept, false);
    }
    return kept;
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
