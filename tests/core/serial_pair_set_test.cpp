#include "core/serial_pair_set.h"
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

// Random inserts and erases over few serials, so that runs of keys collide,
// wrap round the table's end and close up behind erased keys, against a
// plain set, through growth and clearing; a set placed by first serials
// also lists each first serial's keys.
template <bool ByFirst> void checkAgainstAPlainSet()
{
    std::mt19937 rng(164);
    BasicSerialPairSet<ByFirst> set;
    std::set<uint64_t> expected;
    for (int round = 0; round < 4; ++round) {
        const uint32_t serials = round % 2 ? 12 : 90;
        for (int i = 0; i < 20000; ++i) {
            const uint64_t key = uint64_t(1 + rng() % serials) << 32 | (1 + rng() % serials);
            const int op = int(rng() % 3);
            if (op == 0)
                ASSERT_EQ(set.Insert(key), expected.insert(key).second) << key;
            else if (op == 1)
                ASSERT_EQ(set.Erase(key), expected.erase(key) == 1) << key;
            else
                ASSERT_EQ(set.Contains(key), expected.count(key) == 1) << key;
            ASSERT_EQ(set.Size(), expected.size());
            if constexpr (ByFirst) {
                const uint32_t first = uint32_t(key >> 32);
                std::set<uint32_t> seconds, expectedSeconds;
                set.ForEachWithFirst(first, [&](uint32_t second) { ASSERT_TRUE(seconds.insert(second).second); });
                for (auto it = expected.lower_bound(uint64_t(first) << 32);
                     it != expected.end() && uint32_t(*it >> 32) == first; ++it)
                    expectedSeconds.insert(uint32_t(*it));
                ASSERT_EQ(seconds, expectedSeconds) << first;
            }
        }
        for (uint64_t key : expected) ASSERT_TRUE(set.Contains(key)) << key;
        set.Clear();
        expected.clear();
        EXPECT_FALSE(set.Contains(uint64_t(1) << 32 | 2));
    }
}

}  // namespace

TEST(SerialPairSet, MatchesAPlainSet)
{
    checkAgainstAPlainSet<false>();
}

TEST(SerialPairSet, PlacedByFirstSerialsMatchesAPlainSetAndListsEachFirstSerialsKeys)
{
    checkAgainstAPlainSet<true>();
}
