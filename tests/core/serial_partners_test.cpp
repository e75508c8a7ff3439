#include "core/serial_partners.h"
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

// Random adds and removes over few serials (one of them with many partners,
// so that its chain is long and its nodes are taken again), against a plain
// map of sets, through clearing.
TEST(SerialPartners, MatchesAPlainMapOfSets)
{
    std::mt19937 rng(165);
    SerialPartners partners;
    std::map<uint32_t, std::set<uint32_t>> expected;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 30000; ++i) {
            const uint32_t a = rng() % 4 == 0 ? 7 : 1 + rng() % 60, b = 1 + rng() % 300;
            if (rng() % 2)
                ASSERT_EQ(partners.Add(a, b), expected[a].insert(b).second) << a << " " << b;
            else
                ASSERT_EQ(partners.Remove(a, b), expected[a].erase(b) == 1) << a << " " << b;
            const uint32_t probe = rng() % 2 ? a : 1 + rng() % 70;
            std::multiset<uint32_t> seen;
            partners.ForEach(probe, [&](uint32_t other) { seen.insert(other); });
            const std::set<uint32_t>& want = expected[probe];
            ASSERT_EQ(seen, std::multiset<uint32_t>(want.begin(), want.end())) << probe;
        }
        partners.Clear();
        expected.clear();
        bool any = false;
        for (uint32_t a = 1; a <= 70; ++a) partners.ForEach(a, [&](uint32_t) { any = true; });
        EXPECT_FALSE(any);
    }
}
