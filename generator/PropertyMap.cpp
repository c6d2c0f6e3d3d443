#include "generator/PropertyMap.h"

#include <algorithm>
#include <cstring>

#include "generator/KeySort.h"

namespace {

TKeyEntry* Entries(const TGrowableBuffer& slots) { return reinterpret_cast<TKeyEntry*>(slots.Data()); }

// Unsigned byte order, a prefix first: what std::string_view's compare gives,
// since char_traits<char> compares as unsigned char.
bool KeyLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

}  // namespace

void PropertyMap::Set(std::string_view key, std::string_view value) {
    if (settled) {
        Unsettle();
    }
    slots.Reserve((count + 1) * sizeof(TKeyEntry));
    TRef ref = store.Add(key, value);
    if (ascending && count > 0 && !KeyLess(store.Locate(lastRef).Key(), key)) {
        ascending = false;
    }
    // The first word is taken while the record is fresh in the cache.
    Entries(slots)[count] = MakeKeyEntry(store, ref);
    ++count;
    lastRef = ref;
}

// Spreads the packed references out into entries again, from the last one back,
// since an entry takes the room of two references.
void PropertyMap::Unsettle() {
    slots.Reserve(count * sizeof(TKeyEntry));
    unsigned char* bytes = slots.Data();
    for (std::size_t i = count; i-- > 0;) {
        TRef ref;
        std::memcpy(&ref, bytes + i * sizeof ref, sizeof ref);
        TKeyEntry entry = MakeKeyEntry(store, ref);
        std::memcpy(bytes + i * sizeof entry, &entry, sizeof entry);
    }
    settled = false;
}

void PropertyMap::Settle() const {
    if (settled) {
        return;
    }
    TKeyEntry* entries = Entries(slots);
    if (!ascending) {
        SortByKey(entries, entries + count, store);
    }
    // Pack the references that stay; each lands at or before its entry.
    unsigned char* bytes = slots.Data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        TRef ref = entries[i].ref;
        if (ref != TRecordStore::kNoRecord) {
            std::memcpy(bytes + kept * sizeof ref, &ref, sizeof ref);
            ++kept;
        }
    }
    count = kept;
    slots.Shrink(count * sizeof(TRef));
    settled = true;
    // Sets that follow in ascending order again need no sort.
    if (count > 0) {
        ascending = true;
        lastRef = Refs()[count - 1];
    }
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
    count = 0;
    settled = true;
    ascending = true;
    lastRef = 0;
    store.Clear();
}
