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
    // Packs the references that stay; each lands at or before its entry, and
    // behind what a watch may be reading meanwhile.
    struct TPacker : TSortProgress {
        TPacker(TKeyEntry* entries, TSettleWatch* watch) : entries(entries), watch(watch) {}
        void Sorted(const TKeyEntry* upTo) override {
            auto* bytes = reinterpret_cast<unsigned char*>(entries);
            for (const auto end = static_cast<std::size_t>(upTo - entries); packed < end; ++packed) {
                TRef ref = entries[packed].ref;
                if (ref != TRecordStore::kNoRecord) {
                    std::memcpy(bytes + kept * sizeof ref, &ref, sizeof ref);
                    ++kept;
                }
            }
            if (watch != nullptr) {
                watch->Settled(kept, false);
            }
        }
        TKeyEntry* entries;
        TSettleWatch* watch;
        std::size_t packed = 0;
        std::size_t kept = 0;
    } packer(Entries(slots), watch);
    if (!ascending) {
        SortByKey(packer.entries, packer.entries + count, store, watch != nullptr ? &packer : nullptr);
    }
    packer.Sorted(packer.entries + count);
    std::size_t kept = packer.kept;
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
    count = 0;
    settled = true;
    ascending = true;
    lastRef = 0;
    store.Clear();
}
