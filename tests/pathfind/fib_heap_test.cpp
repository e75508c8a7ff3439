/*
 * Runs the heap beside a sorted multiset under random inserts and pops, then settles equal keys,
 * the degree bound, ceilLog2 and the freeing of leftovers on small cases. Only an entry's key is
 * compared; its id tells which of several equal entries came out.
 */
#include "pathfind/fib_heap.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Entry {
    int key;
    int id;  // insertion order
};

int compareEntries(const Entry& a, const Entry& b)
{
    return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
}

TEST(FibHeap, RandomTrafficPopsInKeyOrder)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        FibHeap<Entry> heap(compareEntries);
        std::multiset<std::pair<int, int>> reference;  // (key, id)
        int nextId = 0;
        for (int step = 0; step < 3000; ++step) {
            // An empty reference forces an insert, so ExtractMin is not called on an empty heap
            // here. Otherwise three steps in five insert, and the heap tends to grow through a
            // round.
            if (reference.empty() || rng() % 5 < 3) {
                Entry e{int(rng() % 50), nextId++};
                heap.Insert(e);
                reference.insert({e.key, e.id});
            } else {
                Entry got = heap.ExtractMin();
                ASSERT_EQ(got.key, reference.begin()->first) << "round " << round << " step " << step;
                // With only 50 keys, ties are common, and the front of the multiset may be another
                // entry of the same key, so the popped one is looked up by its id.
                auto it = reference.find({got.key, got.id});
                ASSERT_NE(it, reference.end()) << "an entry popped that was never inserted or popped twice";
                reference.erase(it);
            }
            ASSERT_EQ(heap.Count(), int(reference.size()));
        }
    }
}

TEST(FibHeap, EqualKeysKeepTheFirstInsertedAsMinimum)
{
    FibHeap<Entry> heap(compareEntries);
    heap.Insert({5, 0});
    heap.Insert({3, 1});
    heap.Insert({3, 2});
    EXPECT_EQ(heap.ExtractMin().id, 1);
    EXPECT_EQ(heap.ExtractMin().id, 2);
    EXPECT_EQ(heap.ExtractMin().id, 0);
    EXPECT_TRUE(heap.Empty());

    // A heap drained to nothing must take entries again.
    heap.Insert({7, 3});
    EXPECT_EQ(heap.ExtractMin().id, 3);
    EXPECT_TRUE(heap.Empty());
}

TEST(FibHeap, DegreeBoundFollowsTheEntryCount)
{
    FibHeap<Entry> big(compareEntries);
    for (int i = 0; i < 1000; ++i) big.Insert({1000 - i, i});
    // The bound is -1 until the first extraction sets it: ceilLog2 of 999 is 10, and one more
    // makes 11.
    EXPECT_EQ(big.DegreeBound(), -1);
    big.ExtractMin();
    EXPECT_EQ(big.DegreeBound(), 11);

    FibHeap<Entry> small(compareEntries);
    for (int i = 0; i < 128; ++i) small.Insert({i % 7, i});
    for (int i = 0; i < 100; ++i) {
        small.ExtractMin();
        // The count falls from 128 to 28 here, yet the bound stays at 8: it does not shrink with
        // the heap.
        ASSERT_EQ(small.DegreeBound(), 8);
    }
}

TEST(FibHeap, CeilLog2)
{
    const std::pair<uint32_t, int> cases[] = {
        {1, 0}, {2, 1}, {3, 2}, {128, 7}, {129, 8}, {999, 10}, {1024, 10}, {0x80000000u, 31}, {0xFFFFFFFFu, 32}};
    for (auto [n, log] : cases) EXPECT_EQ(ceilLog2(n), log) << n;
}

TEST(FibHeap, ClearingFreesEveryEntry)
{
    // Run under the sanitizers: entries left in the heap must not leak.
    FibHeap<std::vector<int>> heap([](const std::vector<int>& a, const std::vector<int>& b) {
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    });
    for (int i = 0; i < 300; ++i) heap.Insert(std::vector<int>(size_t(i % 17), i));
    // In a Fibonacci heap an extraction links roots into trees, so the clearing has children to
    // free too.
    heap.ExtractMin();
    EXPECT_EQ(heap.Count(), 299);
}

}  // namespace
