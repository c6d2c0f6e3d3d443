// The property set: one value per key, visited in ascending order of the keys'
// unsigned bytes (a key stands before every longer key that begins with it).
#pragma once

#include <cstddef>
#include <string_view>

#include "generator/GrowableBuffer.h"
#include "generator/RecordStore.h"

class PropertyMap {
public:
    // Hears from the thread that sorts the properties how far their key order is
    // final, so that another thread can read that far with RecordAt meanwhile.
    class TSettleWatch {
    public:
        // The first count properties in key order are final; whole: all are.
        virtual void Settled(std::size_t count, bool whole) = 0;

    protected:
        ~TSettleWatch() = default;
    };

    PropertyMap() = default;
    PropertyMap(const PropertyMap&) = delete;
    PropertyMap& operator=(const PropertyMap&) = delete;

    // Inserts the key with the value, or gives a present key the new value.
    void Set(std::string_view key, std::string_view value);

    // Moves every property of later behind this map's, as if each had been Set
    // here after this map's own; later is left empty. Throws std::bad_alloc, with
    // both maps as they were, when memory runs out.
    void Append(PropertyMap& later);

    // The key's value, or the empty text when the key is absent.
    std::string_view Get(std::string_view key) const;

    // The number of properties.
    std::size_t Count() const;

    // Removes every property and gives back the memory that held them.
    void Clear();

    // The number of Sets since the key order was last made final (0 when it is).
    std::size_t UnsettledCount() const { return settled ? 0 : count; }

    // Lets watch hear how far the next sort has come (at once when none is due),
    // up to its end; null stops that.
    void Watch(TSettleWatch* watch) const;

    // The record "key=value" and a NUL of the index-th property in key order: of
    // those a watch has heard to be final, from any thread, while no Set or Clear
    // runs.
    std::string_view RecordAt(std::size_t index) const { return store.Locate(Refs()[index]).Whole(); }

    // Asks for the index-th record's bytes ahead of RecordAt, under its terms.
    void PrefetchRecordAt(std::size_t index) const { store.Prefetch(Refs()[index]); }

    // Calls visit(key, value) for every property in key order.
    template <typename Visitor>
    void Visit(Visitor&& visit) const {
        Settle();
        const TRef* refs = Refs();
        for (std::size_t i = 0; i < count; ++i) {
            PrefetchAhead(refs, i);
            TRecordStore::TRecord record = store.Locate(refs[i]);
            visit(record.Key(), record.Value());
        }
    }

    // Calls visit(record) for every property in key order, the record being the
    // bytes "key=value" and a NUL.
    template <typename Visitor>
    void VisitRecords(Visitor&& visit) const {
        Settle();
        const TRef* refs = Refs();
        for (std::size_t i = 0; i < count; ++i) {
            PrefetchAhead(refs, i);
            visit(store.Locate(refs[i]).Whole());
        }
    }

private:
    using TRef = TRecordStore::TRef;

    // Every Set adds its record to the store and keeps the reference. The first
    // read after them groups the references by their keys' first bytes, a large group again by the second byte, then
    // sorts one unit at a time as entries of the key sort (a reference and eight
    // key bytes) in room for the largest unit, keeping the latest of each key:
    // the entries are never held for all records at once.
    void Settle() const;
    std::size_t SortByGroups() const;
    std::size_t CountGroups(std::size_t (&counts)[256], std::size_t& largest) const;
    std::size_t SortUnit(const TRef* unit, std::size_t size, std::size_t kept) const;
    std::size_t SortInPlace(TRef* group, std::size_t size, std::size_t kept) const;
    // The whole map in one sort by whole keys; returns the count kept.
    std::size_t SortWhole() const;

    // Groups smaller than this are sorted whole: counting their parts would cost
    // more than their room.
    static constexpr std::size_t kSplitGroupsFrom = 1 << 12;
    // While the sort groups the references, each carries its key's second byte
    // in the top byte, which the store leaves unused.
    static constexpr int kTagShift = TRecordStore::kTopByteShift;
    TRef Untagged(TRef ref) const { return ref & untagMask; }

    TRef* Refs() const { return reinterpret_cast<TRef*>(slots.Data()); }
    void PrefetchAhead(const TRef* refs, std::size_t i) const {
        if (i + TRecordStore::kPrefetchDistance < count) {
            store.Prefetch(refs[i + TRecordStore::kPrefetchDistance]);
        }
    }

    TRecordStore store;
    // The references: in the order of the Sets while unsettled, in key order
    // while settled.
    mutable TGrowableBuffer slots;
    // The first byte of each reference's key while the sort groups them.
    mutable TGrowableBuffer firstBytes;
    mutable std::size_t count = 0;
    mutable bool settled = true;
    // True while every key came after the one before it: no sort is needed.
    mutable bool ascending = true;
    mutable TRef lastRef = 0;
    mutable TSettleWatch* watch = nullptr;
    // Clears the tags from a reference while the sort's references carry them.
    mutable TRef untagMask = ~TRef{0};
};
