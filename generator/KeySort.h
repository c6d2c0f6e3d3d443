// The key sort: orders records by their keys' unsigned bytes (a key before every
// longer key that begins with it) and keeps the latest record of each key.
#pragma once

#include <cstdint>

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
