#include "PropertyMap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/LargeMemory.h"

namespace {

// Sources give records of at most 1024 bytes; the first block is small so that
// a short run takes little memory, the later ones large so that few are needed.
constexpr std::size_t kFirstBlockSize = 1 << 16;
constexpr std::size_t kBlockSlack = 8;
constexpr std::size_t kBlockSize = TNux::kLargeBlockSize - kBlockSlack;
constexpr std::size_t kMaxBlocks = std::size_t{1} << 23;
constexpr std::uint64_t kDropped = ~std::uint64_t{0};
// Runs shorter than this are sorted by comparison: a pass of the radix sort costs
// its 256 buckets however few entries it moves.
constexpr std::size_t kSmallRun = 256;
// Past this depth (only keys longer than a source line reach it) runs are sorted
// by whole keys instead of going deeper word by word.
constexpr std::size_t kDeepestWord = 1024;

void FreeHeapBlock(char* block) { delete[] block; }
void FreeLargeBlock(char* block) { TNux::FreeLargeBlock(block); }

struct THeader {
    std::uint64_t keySize;
    std::uint64_t valueSize;
};

// Unsigned byte order, a prefix first: what std::string_view's compare gives,
// since char_traits<char> compares as unsigned char.
bool KeyLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

}  // namespace

PropertyMap::TStored PropertyMap::LocateWithHeader(const char* at) {
    THeader header;
    std::memcpy(&header, at, sizeof header);
    return {at + sizeof header, static_cast<std::size_t>(header.keySize), static_cast<std::size_t>(header.valueSize)};
}

char* PropertyMap::Allocate(std::size_t size, std::uint64_t& ref) {
    if (blocks.empty() || blockSize - blockUsed < size) {
        std::size_t newSize = blocks.empty() ? kFirstBlockSize : kBlockSize;
        // A record too large for a block gets one of its own, at offset 0.
        newSize = std::max(newSize, size);
        if (blocks.size() >= kMaxBlocks || newSize > static_cast<std::size_t>(-1) - kBlockSlack) {
            throw std::bad_alloc();
        }
        TBlock block(nullptr, FreeHeapBlock);
        if (newSize == kBlockSize) {
            block = TBlock(static_cast<char*>(TNux::AllocateLargeBlock()), FreeLargeBlock);
            if (block == nullptr) {
                throw std::bad_alloc();
            }
        } else {
            block = TBlock(new char[newSize + kBlockSlack], FreeHeapBlock);
        }
        blocks.push_back(std::move(block));
        blockSize = newSize;
        blockUsed = 0;
    }
    ref = (static_cast<std::uint64_t>(blocks.size() - 1) << kBlockShift) |
          (static_cast<std::uint64_t>(blockUsed) << 2 * kSizeBits);
    char* at = blocks.back().get() + blockUsed;
    blockUsed += size;
    return at;
}

std::uint64_t PropertyMap::Store(std::string_view key, std::string_view value) {
    const std::size_t recordSize = key.size() + value.size() + 2;
    const bool packed = !key.empty() && key.size() <= kSizeMask && value.size() <= kSizeMask;
    std::uint64_t ref = 0;
    char* at;
    if (packed) {
        at = Allocate(recordSize, ref);
        ref |= (static_cast<std::uint64_t>(key.size()) << kSizeBits) | value.size();
    } else {
        if (recordSize > static_cast<std::size_t>(-1) - sizeof(THeader)) {
            throw std::bad_alloc();
        }
        at = Allocate(sizeof(THeader) + recordSize, ref);
        THeader header{key.size(), value.size()};
        std::memcpy(at, &header, sizeof header);
        at += sizeof header;
    }
    std::memcpy(at, key.data(), key.size());
    at[key.size()] = '=';
    std::memcpy(at + key.size() + 1, value.data(), value.size());
    at[key.size() + 1 + value.size()] = '\0';
    return ref;
}

void PropertyMap::Set(std::string_view key, std::string_view value) {
    if (settled) {
        Unsettle();
    }
    slots.Reserve((count + 1) * sizeof(TEntry));
    std::uint64_t ref = Store(key, value);
    if (ascending && count > 0 && !KeyLess(Locate(lastRef).Key(), key)) {
        ascending = false;
    }
    // The first word is taken while the record is fresh in the cache.
    Entries()[count] = TEntry{KeyWordAt(ref, 0), ref};
    ++count;
    lastRef = ref;
}

// Spreads the packed references out into entries again, from the last one back,
// since an entry takes the room of two references.
void PropertyMap::Unsettle() {
    slots.Reserve(count * sizeof(TEntry));
    unsigned char* bytes = slots.Data();
    for (std::size_t i = count; i-- > 0;) {
        std::uint64_t ref;
        std::memcpy(&ref, bytes + i * sizeof ref, sizeof ref);
        TEntry entry{KeyWordAt(ref, 0), ref};
        std::memcpy(bytes + i * sizeof entry, &entry, sizeof entry);
    }
    settled = false;
}

// Eight key bytes from depth on, big-endian, zero-padded. Keys from a source hold
// no NUL, so a key that ends inside the word sorts before every key that goes on.
std::uint64_t PropertyMap::KeyWordAt(std::uint64_t ref, std::size_t depth) const {
    TStored stored = Locate(ref);
    if (depth >= stored.keySize) {
        return 0;
    }
    unsigned char bytes[8];
    std::memcpy(bytes, stored.bytes + depth, 8);
    std::uint64_t word = 0;
    for (unsigned char byte : bytes) {
        word = (word << 8) | byte;
    }
    std::size_t left = stored.keySize - depth;
    if (left < 8) {
        word &= ~std::uint64_t{0} << (8 * (8 - left));
    }
    return word;
}

namespace {

// Sorts by prefix, one byte at a time from the byte at shift down (in-place
// radix sort): entries move in cycles into their byte's bucket, then each bucket
// is sorted by the next byte. The order among equal prefixes is not kept.
template <typename Entry>
void SortByPrefix(Entry* first, Entry* last, int shift) {
    const std::size_t size = static_cast<std::size_t>(last - first);
    if (size < kSmallRun) {
        std::sort(first, last, [](const Entry& a, const Entry& b) { return a.prefix < b.prefix; });
        return;
    }
    std::size_t counts[256] = {};
    for (Entry* at = first; at != last; ++at) {
        ++counts[(at->prefix >> shift) & 0xFF];
    }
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
            Entry moving = first[next[byte]];
            int home = static_cast<int>((moving.prefix >> shift) & 0xFF);
            while (home != byte) {
                std::swap(moving, first[next[home]++]);
                home = static_cast<int>((moving.prefix >> shift) & 0xFF);
            }
            first[next[byte]++] = moving;
        }
    }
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

}  // namespace

// Sorts by key eight bytes at a time, the prefixes holding the words at depth
// (Set and Unsettle give every entry its first word):
// by that word, then each run of equal words whose keys go on by the next word.
// Among equal keys only the latest Set (the largest reference) stays; the others
// are marked dropped.
void PropertyMap::SortByKey(TEntry* first, TEntry* last, std::size_t depth) const {
    SortByPrefix(first, last, 56);
    const std::size_t next = depth + 8;
    for (TEntry* run = first; run != last;) {
        TEntry* end = run + 1;
        bool goesOn = Locate(run->ref).keySize > next;
        for (; end != last && end->prefix == run->prefix; ++end) {
            goesOn = goesOn || Locate(end->ref).keySize > next;
        }
        if (end - run > 1) {
            if (!goesOn) {
                DropEarlierEquals(run, end);
            } else if (next >= kDeepestWord) {
                SortByWholeKey(run, end);
            } else {
                for (TEntry* entry = run; entry != end; ++entry) {
                    // The keys lie scattered over the storage now; asking ahead,
                    // past this run too, hides most of the wait for memory.
                    if (last - entry > static_cast<std::ptrdiff_t>(kPrefetchDistance)) {
                        Prefetch(Locate(entry[kPrefetchDistance].ref).bytes + next);
                    }
                    entry->prefix = KeyWordAt(entry->ref, next);
                }
                SortByKey(run, end, next);
            }
        }
        run = end;
    }
}

void PropertyMap::SortByWholeKey(TEntry* first, TEntry* last) const {
    std::sort(first, last, [this](const TEntry& a, const TEntry& b) {
        int order = Locate(a.ref).Key().compare(Locate(b.ref).Key());
        return order != 0 ? order < 0 : a.ref < b.ref;
    });
    for (TEntry* at = first; at + 1 != last; ++at) {
        if (Locate(at->ref).Key() == Locate((at + 1)->ref).Key()) {
            at->ref = kDropped;
        }
    }
}

// The keys of the run all end inside the same word. They are equal unless a key
// holds NUL bytes (which only a caller other than a source can give): then the
// shorter key comes first.
void PropertyMap::DropEarlierEquals(TEntry* first, TEntry* last) const {
    std::sort(first, last, [this](const TEntry& a, const TEntry& b) {
        std::size_t aSize = Locate(a.ref).keySize;
        std::size_t bSize = Locate(b.ref).keySize;
        return aSize != bSize ? aSize < bSize : a.ref < b.ref;
    });
    for (TEntry* at = first; at + 1 != last; ++at) {
        if (Locate(at->ref).keySize == Locate((at + 1)->ref).keySize) {
            at->ref = kDropped;
        }
    }
}

void PropertyMap::Settle() const {
    if (settled) {
        return;
    }
    TEntry* entries = Entries();
    if (!ascending) {
        SortByKey(entries, entries + count, 0);
    }
    // Pack the references that stay; each lands at or before its entry.
    unsigned char* bytes = slots.Data();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t ref = entries[i].ref;
        if (ref != kDropped) {
            std::memcpy(bytes + kept * sizeof ref, &ref, sizeof ref);
            ++kept;
        }
    }
    count = kept;
    slots.Shrink(count * sizeof(std::uint64_t));
    settled = true;
    // Sets that follow in ascending order again need no sort.
    if (count > 0) {
        ascending = true;
        lastRef = Refs()[count - 1];
    }
}

std::string_view PropertyMap::Get(std::string_view key) const {
    Settle();
    const std::uint64_t* refs = Refs();
    const std::uint64_t* found =
        std::lower_bound(refs, refs + count, key,
                         [this](std::uint64_t ref, std::string_view k) { return KeyLess(Locate(ref).Key(), k); });
    if (found == refs + count || Locate(*found).Key() != key) {
        return std::string_view();
    }
    return Locate(*found).Value();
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
    std::vector<TBlock>().swap(blocks);
    blockUsed = 0;
    blockSize = 0;
}
