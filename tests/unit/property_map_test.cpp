#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator/PropertyMap.h"
#include "generator/RecordStore.h"

#include "tests/unit/TestSupport.h"

namespace {

using TestSupport::Contents;
using TestSupport::Pairs;

TEST(PropertyMap, EmptyMapHasNothing) {
    PropertyMap map;
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_TRUE(map.Get("name").empty());
    EXPECT_TRUE(Contents(map).empty());
}

TEST(PropertyMap, SetReplacesTheValueOfAPresentKey) {
    PropertyMap map;
    map.Set("name", "one");
    map.Set("vendor", "v");
    map.Set("name", "two");
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(map.Get("name"), "two");
    EXPECT_EQ(Contents(map), (Pairs{{"name", "two"}, {"vendor", "v"}}));
}

TEST(PropertyMap, ReplacementAfterAReadStillKeepsTheLatestValue) {
    // The first read sorts and deduplicates; later Sets must start that over.
    PropertyMap map;
    map.Set("k", "1");
    EXPECT_EQ(map.Count(), 1u);
    map.Set("k", "2");
    EXPECT_EQ(map.Get("k"), "2");
    map.Set("a", "x");
    map.Set("k", "3");
    map.Set("a", "y");
    EXPECT_EQ(map.Count(), 2u);
    EXPECT_EQ(Contents(map), (Pairs{{"a", "y"}, {"k", "3"}}));
}

TEST(PropertyMap, GetNeverAddsAKey) {
    PropertyMap map;
    map.Set("name", "x");
    EXPECT_TRUE(map.Get("vendor").empty());
    EXPECT_TRUE(map.Get("nam").empty());
    EXPECT_TRUE(map.Get("namex").empty());
    EXPECT_EQ(map.Count(), 1u);
}

TEST(PropertyMap, KeysAreOrderedByUnsignedBytesWithPrefixesFirst) {
    PropertyMap map;
    for (const char* key : {"b", "\x82\xA0", "ab", "a", "_x", "z", "B", "1", "Name", "name"}) {
        map.Set(key, "v");
    }
    std::vector<std::string> keys;
    map.Visit([&](std::string_view key, std::string_view) { keys.emplace_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "B", "Name", "_x", "a", "ab", "b", "name", "z", "\x82\xA0"}));
}

TEST(PropertyMap, AgreesWithAnOrderedMapOverAMixedSequence) {
    // Keys from a small alphabet (high bytes included) so that repeats, prefixes
    // and replacements happen often; reads are interleaved with the Sets.
    const char alphabet[] = {'a', 'b', 'A', '0', '_', '\x80', '\xFF'};
    std::map<std::string, std::string> expected;
    PropertyMap map;
    TestSupport::TRandom next(12345);
    for (int i = 0; i < 3000; ++i) {
        std::string key;
        for (unsigned length = 1 + next() % 3; length > 0; --length) {
            key.push_back(alphabet[next() % sizeof alphabet]);
        }
        std::string value = std::to_string(i);
        map.Set(key, value);
        expected[key] = value;
        if (next() % 50 == 0) {
            ASSERT_EQ(map.Count(), expected.size());
            ASSERT_EQ(map.Get(key), value);
        }
    }
    Pairs want(expected.begin(), expected.end());
    EXPECT_EQ(Contents(map), want);
}

TEST(PropertyMap, AgreesWithAnOrderedMapOnKeysWithLongCommonBeginnings) {
    // Keys share beginnings of up to 40 bytes, end around every multiple of eight,
    // and repeat often, so that the sort goes several words deep and has runs of
    // every size; the latest value must win wherever the repeats land.
    const std::string stems[] = {"",
                                 "a",
                                 "audio.",
                                 "audio.band.",
                                 "audio.band.cache.",
                                 "audio.band.cache.depth.decal_",
                                 "zone.zone.zone.zone.zone.zone.zone.zone"};
    std::map<std::string, std::string> expected;
    PropertyMap map;
    TestSupport::TRandom next(4242);
    for (int i = 0; i < 60000; ++i) {
        std::string key = stems[next() % (sizeof stems / sizeof stems[0])];
        for (unsigned length = next() % 12; length > 0; --length) {
            key.push_back(static_cast<char>("ab.9_\x7F\x80\xFF"[next() % 8]));
        }
        if (key.empty()) {
            key = "k";
        }
        std::string value = std::to_string(i);
        map.Set(key, value);
        expected[key] = value;
    }
    EXPECT_EQ(map.Count(), expected.size());
    Pairs want(expected.begin(), expected.end());
    EXPECT_EQ(Contents(map), want);
}

TEST(PropertyMap, KeysAndValuesBeyondWhatASourceGives) {
    // Only callers other than a source can set these: keys with NUL bytes, empty
    // texts, and keys or values longer than a line, some sharing kilobytes.
    const std::string longStem(3000, 'x');
    const struct {
        const char* what;
        Pairs sets;
    } cases[] = {
        {"NUL bytes inside keys",
         {{std::string("a\0", 2), "2"}, {"a", "1"}, {std::string("a\0\0", 3), "3"}, {std::string("a\0", 2), "4"}}},
        {"empty key and empty value", {{"", "e"}, {"k", ""}, {"", "f"}}},
        {"keys beginning with the lowest and the highest byte",
         {{std::string("\0b", 2), "1"},
          {"\xFF", "2"},
          {"", "3"},
          {std::string("\0", 1), "4"},
          {"\xFF\xFF", "5"},
          {std::string("\0b", 2), "6"},
          {"\xFF", "7"}}},
        {"long keys sharing kilobytes",
         {{longStem + "b", "1"}, {longStem + "a", "2"}, {longStem, "3"}, {longStem + "b", "4"}, {"y", "5"}}},
        {"long values", {{"v", std::string(5000, 'v')}, {"w", std::string(1024, 'w')}, {"v", std::string(1023, 'u')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyMap map;
        std::map<std::string, std::string> expected;
        for (const auto& [key, value] : c.sets) {
            map.Set(key, value);
            expected[key] = value;
        }
        EXPECT_EQ(Contents(map), Pairs(expected.begin(), expected.end()));
        for (const auto& [key, value] : expected) {
            EXPECT_EQ(map.Get(key), value);
        }
        std::string records;
        map.VisitRecords([&records](std::string_view record) { records.append(record); });
        std::string want;
        for (const auto& [key, value] : expected) {
            want += key + "=" + value + std::string(1, '\0');
        }
        EXPECT_EQ(records, want);
    }
}

TEST(PropertyMap, LargeGroupsOfOneFirstByteSortBySecondByteToo) {
    // Most keys begin with one byte, so the sort splits that group by the second
    // byte; the parts include keys that end after the first byte, NUL and high
    // second bytes, and replacements. What a watch hears to be final while the
    // sort goes on must already be in its final place.
    std::map<std::string, std::string> expected;
    PropertyMap map;
    TestSupport::TRandom next(777);
    const char seconds[] = {'\0', '\x01', 'a', 'b', 'k', '.', '\x7F', '\x80', '\xFF'};
    for (int i = 0; i < 40000; ++i) {
        std::string key(1, next() % 10 == 0 ? static_cast<char>("\0aZ\xFF"[next() % 4]) : 'k');
        if (next() % 50 != 0) {
            key.push_back(seconds[next() % sizeof seconds]);
            for (unsigned length = next() % 4; length > 0; --length) {
                key.push_back(static_cast<char>('a' + next() % 3));
            }
        }
        std::string value = std::to_string(i);
        map.Set(key, value);
        expected[key] = value;
    }
    if (map.UnsettledCount() == 0) {
        GTEST_SKIP() << "the keys came in order";
    }

    struct TRecordingWatch : PropertyMap::TSettleWatch {
        explicit TRecordingWatch(const PropertyMap& map) : map(map) {}
        void Settled(std::size_t count, bool whole) override {
            EXPECT_GE(count, seen.size());
            for (std::size_t i = seen.size(); i < count; ++i) {
                seen.emplace_back(map.RecordAt(i));
            }
            parts += whole ? 0 : 1;
            done = done || whole;
        }
        const PropertyMap& map;
        std::vector<std::string> seen;
        int parts = 0;
        bool done = false;
    } watch(map);
    map.Watch(&watch);
    ASSERT_EQ(map.Count(), expected.size());
    EXPECT_TRUE(watch.done);
    EXPECT_GT(watch.parts, 1);

    std::vector<std::string> want;
    for (const auto& [key, value] : expected) {
        want.push_back(key + "=" + value + std::string(1, '\0'));
    }
    EXPECT_EQ(watch.seen, want);
    EXPECT_EQ(Contents(map), Pairs(expected.begin(), expected.end()));
}

TEST(PropertyMap, ValuesSurviveStorageGrowth) {
    // Several megabytes of values, one of them larger than a storage block, so the
    // map spreads them over many blocks; all must still read back intact.
    PropertyMap map;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        std::string key = "key" + std::to_string(i);
        std::string value(1000, static_cast<char>('a' + i % 26));
        map.Set(key, value);
        expected[key] = value;
    }
    std::string huge(3u << 20, 'h');
    map.Set("huge", huge);
    expected["huge"] = huge;
    ASSERT_EQ(map.Count(), expected.size());
    for (const auto& [key, value] : expected) {
        ASSERT_EQ(map.Get(key), value) << key;
    }
}

TEST(PropertyMap, AppendedPropertiesCountAsSetAfterTheMapsOwn) {
    // Each map spans many blocks (one record larger than a block, one key that
    // needs a header); keys of the later map replace the earlier's, and the map
    // goes on taking Sets after. Orders in and across the maps: ascending in both,
    // and not.
    const std::string longKey(1500, 'k');
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        PropertyMap map;
        PropertyMap later;
        std::map<std::string, std::string> expected;
        auto set = [&expected](PropertyMap& into, const std::string& key, const std::string& value) {
            into.Set(key, value);
            expected[key] = value;
        };
        for (int i = 0; i < 6000; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%c%05d", ascending ? 'a' : 'z', i);
            set(map, key, std::string(700, static_cast<char>('a' + i % 26)));
        }
        set(later, ascending ? "b" : "a00007", std::string(3u << 20, 'h'));
        set(later, ascending ? longKey : "a00008", "long");
        for (int i = 0; i < 6000; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%c%05d", ascending ? 'm' : 'a', i);
            set(later, key, std::string(500, static_cast<char>('A' + i % 26)));
        }
        map.Append(later);
        EXPECT_EQ(later.Count(), 0u);
        EXPECT_EQ(Contents(map), Pairs(expected.begin(), expected.end()));
        set(map, "m00003", "after");
        set(map, "c", "after");
        EXPECT_EQ(Contents(map), Pairs(expected.begin(), expected.end()));
    }
}

TEST(RecordStore, LaterRecordsHaveLargerReferencesAndReadBackWhole) {
    // The key sort keeps the record with the largest reference as the latest of
    // its key: that must hold across block ends, oversize records and records
    // whose sizes need a header.
    const std::string longKey(1500, 'k');
    Pairs records;
    for (int i = 0; i < 4000; ++i) {
        records.emplace_back("key" + std::to_string(i), std::string(30 + i % 200, static_cast<char>('a' + i % 26)));
        if (i % 997 == 0) {
            records.emplace_back(longKey, "v");
            records.emplace_back("", "empty key");
            records.emplace_back("big", std::string((3u << 20) + i, 'b'));
            records.emplace_back("k", "");
        }
    }
    TRecordStore store;
    std::vector<TRecordStore::TRef> refs;
    for (const auto& [key, value] : records) {
        refs.push_back(store.Add(key, value));
        ASSERT_NE(refs.back(), TRecordStore::kNoRecord);
        if (refs.size() > 1) {
            ASSERT_LT(refs[refs.size() - 2], refs.back()) << refs.size() - 1;
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [key, value] = records[i];
        TRecordStore::TRecord record = store.Locate(refs[i]);
        ASSERT_EQ(record.Key(), key);
        ASSERT_EQ(record.Value(), value);
        ASSERT_EQ(record.Whole(), key + "=" + value + std::string(1, '\0'));
        // The sort's words: eight key bytes, big-endian, zero past the key's end.
        for (std::size_t depth : {std::size_t{0}, std::size_t{3}, std::size_t{8}, key.size()}) {
            std::uint64_t want = 0;
            for (std::size_t at = depth; at < depth + 8; ++at) {
                want = (want << 8) | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0u);
            }
            ASSERT_EQ(store.KeyWordAt(refs[i], depth), want) << depth;
        }
    }
}

TEST(RecordStore, RecordsStayWholeAcrossBlocksMadeAheadAndIdlePagesGivenBack) {
    // Enough records for the store to make its blocks ahead on a second thread;
    // then the last block's idle pages are given back and more records go into
    // them and into new blocks, made ahead again.
    TRecordStore store;
    std::vector<TRecordStore::TRef> refs;
    auto valueOf = [](std::size_t i) { return std::string(900 + i % 200, static_cast<char>('a' + i % 26)); };
    auto add = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            refs.push_back(store.Add("key" + std::to_string(i), valueOf(i)));
        }
    };
    add(0, 70000);
    store.ReleaseIdle();
    add(70000, 100000);
    EXPECT_TRUE(store.TopByteUnused());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i > 0) {
            ASSERT_LT(refs[i - 1], refs[i]) << i;
        }
        TRecordStore::TRecord record = store.Locate(refs[i]);
        ASSERT_EQ(record.Key(), "key" + std::to_string(i));
        ASSERT_EQ(record.Value(), valueOf(i)) << i;
    }
}

}  // namespace
