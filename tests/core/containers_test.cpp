// The container templates: map growth, chain and iteration order, pooled
// nodes, snapshots; array capacities; lists.
#include "core/containers.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using NumberMap = GlMap<unsigned, int, GlNumberHash<unsigned>>;

// Walks the map with a cursor and collects the keys in the order met; an empty map gives an empty
// vector. The cursor's key, value and hash types are written out, so only a NumberMap fits,
// whatever the template parameter allows.
template <class Map> std::vector<unsigned> keysInOrder(const Map& m)
{
    std::vector<unsigned> keys;
    for (GlMapCursor<unsigned, int, GlNumberHash<unsigned>> c(m); !c.Done(); c.Next()) keys.push_back(c.Key());
    return keys;
}

bool isPrime(uint32_t n)
{
    // Trial division up to the square root. The largest number tested here is 299951, so d stops
    // at 547 and d * d stays far below the 32-bit limit.
    for (uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    // 0 and 1 never enter the loop and have to be turned down here.
    return n > 1;
}

}  // namespace

TEST(GlPrimes, TableBoundariesAndGrowthChain)
{
    // Pairs of a request and the bucket count it gets. From 548 on, most requests are four times
    // the previous answer: 4 * 137 = 548 gives 661, and 4 * 661 = 2644 gives 2659.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 31},
        {31, 31},
        {32, 137},
        {64, 137},
        {548, 661},
        {2644, 2659},
        {10636, 10733},
        {42932, 43049},
        {172196, 172343},
        {299951, 299951},
        // Past the table a map stops growing instead of getting no buckets.
        {299952, 299951},
        {UINT32_MAX, 299951},
    };
    for (auto [n, p] : cases) EXPECT_EQ(primeAtLeast(n), p) << n;

    int entries = 0;
    uint32_t previous = 0;
    // Asking for p + 1 steps to the next table entry. Past the last entry the answer is 299951
    // again, so the loop needs the break on that value to end.
    for (uint32_t p = primeAtLeast(0);; p = primeAtLeast(p + 1)) {
        ++entries;
        EXPECT_TRUE(isPrime(p)) << p;
        // The first entry has no predecessor, so there is no gap to measure.
        if (previous) {
            EXPECT_LE(p - previous, 400u) << p;
        }
        previous = p;
        if (p == 299951) break;
    }
    // Counts both ends of the table, 31 and 299951.
    EXPECT_EQ(entries, 1182);
}

TEST(GlMap, GrowsOnThe84thInsertion)
{
    NumberMap m;
    EXPECT_EQ(m.BucketCount(), 137u);
    // Keys 0 to 82 make 83 entries, the most that 137 buckets take before the map grows.
    for (unsigned k = 0; k < 83; ++k) m.Add(k, int(k));
    EXPECT_EQ(m.BucketCount(), 137u);
    // Taken before the growth and compared after it: callers may hold a pointer to a value across
    // a rehash.
    int* first = m.Find(0);
    m.Add(83, 83);
    EXPECT_EQ(m.BucketCount(), 661u);
    EXPECT_EQ(m.Find(0), first);  // nodes are relinked, not copied
    for (unsigned k = 0; k < 84; ++k) ASSERT_NE(m.Find(k), nullptr);
    // Adding a key that is present overwrites its value, so the count stays at 84.
    m.Add(5, -5);
    EXPECT_EQ(m.Count(), 84u);
    EXPECT_EQ(*m.Find(5), -5);
}

// Chains take new nodes at their head, iteration runs bucket by bucket, and
// a rehash keeps the collected order inside each new bucket. 5 and 90562
// share a bucket both at 137 and at 661 buckets.
TEST(GlMap, IterationOrderBeforeAndAfterARehash)
{
    NumberMap m;
    // 90562 is 137 * 661 + 5, so it falls in bucket 5 at either size. At 137 buckets, 137 joins 0
    // in bucket 0; 0 was added later and so comes out first, as 90562 does before 5.
    for (unsigned k : {5u, 90562u, 137u, 0u, 1u}) m.Add(k, 0);
    EXPECT_EQ(keysInOrder(m), (std::vector<unsigned>{0, 137, 1, 90562, 5}));

    // 79 more keys bring the count from 5 to 84, the insertion that grows the map to 661 buckets.
    for (unsigned k = 1000; k < 1079; ++k) m.Add(k, 0);
    ASSERT_EQ(m.BucketCount(), 661u);
    std::vector<unsigned> tracked;
    // 90562 is above the filler keys and has to be let through by name. The fillers land in
    // buckets 339 to 417 and share none with the tracked keys.
    for (unsigned k : keysInOrder(m))
        if (k < 1000 || k == 90562) tracked.push_back(k);
    // 137 now has a bucket of its own and moves to the end. 90562 still precedes 5; a rehash that
    // pushed each node at the head of its new chain would swap them.
    EXPECT_EQ(tracked, (std::vector<unsigned>{0, 1, 90562, 5, 137}));
}

TEST(GlMap, StringKeysByTextOrByVekString)
{
    GlMap<vekString, int, GlStringHash> m;
    EXPECT_EQ(m.Find("Axis"), nullptr);
    m.Add("Axis", 1);
    // The first byte is above 127, so the hash of a plain text and that of a vekString must treat
    // such a char alike, or the lookup by text below would miss.
    m.Add(vekString("\xC1name"), 2);
    m.Add(vekString(std::string(40, 'L').c_str()), 3);
    EXPECT_EQ(*m.Find("Axis"), 1);
    EXPECT_EQ(*m.Find(vekString("Axis")), 1);
    EXPECT_EQ(*m.Find("\xC1name"), 2);
    EXPECT_EQ(*m.Find(std::string(40, 'L').c_str()), 3);
    int out = 0;
    EXPECT_TRUE(m.FindValue("Axis", out));
    EXPECT_EQ(out, 1);
    // Keys are compared with their case: "axis" is not "Axis".
    EXPECT_FALSE(m.FindValue("axis", out));
    // An absent key is added with a zero value, which makes this the fourth entry.
    EXPECT_EQ(*m.FindOrAdd("view"), 0);
    EXPECT_EQ(m.Count(), 4u);
}

TEST(GlMap, SnapshotsAreRebuiltAfterAnInsertion)
{
    NumberMap m;
    m.Add(1, 10);
    // Both arrays end with a null pointer, so a caller can walk them without the count. They are
    // built once here so that the calls after the next insertion have old arrays to replace.
    NumberMap::Node** nodes = m.GetNodeArray();
    int** values = m.GetValueArray();
    ASSERT_EQ(nodes[0]->key, 1u);
    EXPECT_EQ(nodes[1], nullptr);
    EXPECT_EQ(*values[0], 10);
    EXPECT_EQ(values[1], nullptr);

    // The insertion outdates both arrays, so the pointers are fetched again before any use.
    m.Add(2, 20);
    nodes = m.GetNodeArray();
    values = m.GetValueArray();  // stale too, though the node array came first
    EXPECT_EQ(nodes[0]->key, 1u);
    EXPECT_EQ(nodes[1]->key, 2u);
    EXPECT_EQ(nodes[2], nullptr);
    EXPECT_EQ(*values[1], 20);
    EXPECT_EQ(values[2], nullptr);
}

// Run under AddressSanitizer: pooled nodes hold no live key or value, so
// reuse and clearing neither double-free nor touch dead strings.
TEST(GlMap, PooledNodesAreReusedWithStringKeys)
{
    GlMap<vekString, vekString, GlStringHash> m;
    const std::string longKey(50, 'k');
    m.Add(longKey.c_str(), vekString(std::string(60, 'v').c_str()));
    m.Add("b", vekString("two"));
    EXPECT_TRUE(m.RemoveToPool(vekString(longKey.c_str())));
    // The key left the map with the first removal, so the second finds nothing and the count drops
    // only once.
    EXPECT_FALSE(m.RemoveToPool(vekString(longKey.c_str())));
    EXPECT_EQ(m.Count(), 1u);
    // A node is waiting in the pool for this insertion; the key it held before must not be found
    // afterwards.
    m.Add("c", vekString(std::string(70, 'w').c_str()));
    EXPECT_EQ(m.Find(longKey.c_str()), nullptr);
    EXPECT_TRUE(*m.Find("c") == std::string(70, 'w').c_str());
    m.ClearToPool();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.Find("b"), nullptr);
    m.Add("d", vekString("four"));
    EXPECT_TRUE(m.Remove(vekString("d")));
    m.Add("e", vekString("five"));
    // Leaves a node in the pool and no live entry, so that Clear has to deal with pooled nodes
    // alone.
    m.RemoveToPool(vekString("e"));
    m.Clear();
    EXPECT_EQ(m.BucketCount(), 137u);
    using Cursor = GlMapCursor<vekString, vekString, GlStringHash>;
    EXPECT_TRUE(Cursor(m).Done());
    // The map must still take entries after Clear.
    m.Add("f", vekString("six"));
    EXPECT_TRUE(*m.Find("f") == "six");
}

TEST(GlMap, CopiesAreDeep)
{
    GlMap<vekString, GlDynArray<int>, GlStringHash> m;
    m.FindOrAdd("clones")->PushBack(7);
    GlMap<vekString, GlDynArray<int>, GlStringHash> copy(m);
    // Written after the copy was made: if both maps shared the array's storage, the copy would
    // show 8 too.
    m.Find("clones")->At(0) = 8;
    EXPECT_EQ(copy.Find("clones")->At(0), 7);
}

// A map keeps working past the largest bucket count.
TEST(GlMap, HoldsMoreEntriesThanTheLargestBucketCountCarries)
{
    NumberMap m;
    // 200000 entries in 299951 buckets are about 0.67 a bucket, more than the 0.61 at which 137
    // buckets grew. The insertions must go on without a larger table to move to.
    for (unsigned k = 0; k < 200000; ++k) m.Add(k * 7, int(k));
    EXPECT_EQ(m.BucketCount(), 299951u);
    for (unsigned k = 0; k < 200000; k += 997) ASSERT_EQ(*m.Find(k * 7), int(k));
    // A bucket count asked for at construction is held to the same limit.
    EXPECT_EQ(NumberMap(400000).BucketCount(), 299951u);
}

TEST(GlMap, PointerKeysUseTheWholeAddress)
{
    // The address needs more than 32 bits; a hash cut to 32 bits would give 0x1234.
    EXPECT_EQ(GlPointerHash<void*>::Hash(reinterpret_cast<void*>(uintptr_t(0x700000001234))), 0x700000001234u);
    GlMap<int*, char, GlPointerHash<int*>> m;
    // Only the addresses serve as keys; the values are never read.
    int a, b;
    m.Add(&a, 1);
    m.Add(&b, 2);
    EXPECT_EQ(*m.Find(&b), 2);
    EXPECT_TRUE(m.Remove(&a));
    EXPECT_EQ(m.Find(&a), nullptr);
}

TEST(GlDynArray, CapacitiesMoveInPowersOfTwo)
{
    GlDynArray<int> a;
    a.SetCount(5);
    EXPECT_EQ(a.Capacity(), 8);
    a.SetCount(8);
    // 5 elements still need a capacity of 8, so nothing shrinks until the count reaches 4.
    a.SetCount(5);
    EXPECT_EQ(a.Capacity(), 8);
    a.SetCount(4);
    EXPECT_EQ(a.Capacity(), 4);
    a.SetCount(1);
    EXPECT_EQ(a.Capacity(), 1);
    // An emptied array keeps room for one element.
    a.SetCount(0);
    EXPECT_EQ(a.Capacity(), 1);

    GlDynArray<int> b;
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i) {
        // PushBack returns the index of the new element.
        EXPECT_EQ(b.PushBack(i), i);
        capacities.push_back(b.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
}

TEST(GlDynArray, GrownElementsAreZeroAndIndexesAreClamped)
{
    GlDynArray<int> a;
    a.SetCount(4);
    for (int i = 0; i < 4; ++i) a.At(i) = 9;
    // Shrinking to 3 leaves the capacity at 4, so the fourth slot may still hold the 9. Growing
    // back has to zero it.
    a.SetCount(3);
    a.SetCount(4);
    EXPECT_EQ(a.At(3), 0);
    EXPECT_EQ(&a.At(-3), &a.At(0));

    // With true, an index past the end grows the array: At(5) makes the count 6, the capacity 8
    // and the elements between zero.
    GlDynArray<int> grows(true);
    grows.At(5) = 1;
    EXPECT_EQ(grows.Count(), 6);
    EXPECT_EQ(grows.Capacity(), 8);
    EXPECT_EQ(grows.At(2), 0);

    GlDynArray<int> c;
    // Insert clamps its index, so -4 goes to the front and 99 to the end, which gives 1, 2, 3
    // after the third call. Remove does not clamp: 7 is ignored, and then index 1 takes out the 2.
    c.Insert(-4, 2);
    c.Insert(99, 3);
    c.Insert(0, 1);
    c.Remove(7);
    c.Remove(1);
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.At(0), 1);
    EXPECT_EQ(c.At(1), 3);
}

TEST(GlDynArray, ClassElementsCopyAndSurviveGrowth)
{
    GlDynArray<vekString> a;
    a.PushBack(vekString(std::string(40, 's').c_str()));
    a.PushBack(a.At(0));  // the value lives in the storage that moves
    // The capacity goes 1, 2, 4 over the three calls, so this one too moves the storage its
    // argument refers to.
    a.PushBack(a.At(1));
    GlDynArray<vekString> b;
    b = a;
    a.At(0) = "changed";
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(b.Capacity(), 4);
    EXPECT_TRUE(b.At(2) == std::string(40, 's').c_str());
    EXPECT_TRUE(b.At(0) == std::string(40, 's').c_str());
    GlDynArray<vekString> empty;
    // Assigning an empty array gives up the storage altogether, while SetCount(0) above kept a
    // capacity of 1.
    b = empty;
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Capacity(), 0);
}

TEST(GlSList, PushPopRemoveAndCopy)
{
    GlSList<int> l;
    l.PushBack(1);
    // Popping the only element has to reset the tail as well as the head.
    l.PopBack();
    EXPECT_EQ(l.Head(), nullptr);
    EXPECT_EQ(l.Tail(), nullptr);
    EXPECT_EQ(l.Count(), 0);
    // On an empty list this does nothing.
    l.PopBack();

    l.PushBack(2);
    l.PushFront(1);
    l.PushBack(3);
    // 3 is the last element, so the tail must move back to 2; otherwise the PushBack(4) below
    // would link to a removed node.
    EXPECT_TRUE(l.Remove(3));
    EXPECT_EQ(l.Tail()->value, 2);
    EXPECT_FALSE(l.Remove(3));
    l.PushBack(4);
    GlSList<int> copy(l);
    std::vector<int> seen;
    for (auto* n = copy.Head(); n; n = n->next) seen.push_back(n->value);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
    l.PopBack();
    EXPECT_EQ(l.Tail()->value, 2);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(GlInsideNode, RingThroughTheHead)
{
    // The head belongs to the ring but carries no element. An empty ring is a head linked to
    // itself.
    GlInsideNode<int> head, a(1), b(2), c(3);
    EXPECT_TRUE(head.Empty());
    // Inserting before the head appends to the ring, so a and c stand in that order until b is put
    // after a.
    head.InsertBefore(&a);
    head.InsertBefore(&c);
    a.InsertAfter(&b);
    std::vector<int> seen;
    // The ring has no null link; the walk ends when it is back at the head.
    for (auto* n = head.next; n != &head; n = n->next) seen.push_back(n->data);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(head.prev, &c);
    // Remove joins the neighbours and leaves the node as an empty ring of its own.
    b.Remove();
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(a.next, &c);
    a.Remove();
    c.Remove();
    EXPECT_TRUE(head.Empty());
}

// Random operations against a reference map; under AddressSanitizer this
// also walks the pool and snapshot paths for use after free.
TEST(GlMap, AgreesWithAReferenceMapUnderRandomOperations)
{
    GlMap<vekString, int, GlStringHash> m;
    std::map<std::string, int> reference;
    // A fixed seed repeats the same run, so a failing step can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the draw leaves out the
        // lowest eight.
        return (seed >> 8) % range;
    };
    for (int step = 0; step < 20000; ++step) {
        // Short and long keys, so cached and uncached hashes both occur.
        std::string key = "actor" + std::to_string(next(300));
        // The suffix makes a different key, so up to 600 keys are in play.
        if (next(4) == 0) key += std::string(30, 'x');
        switch (next(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            m.Add(key.c_str(), step);
            reference[key] = step;
            break;
        case 4: EXPECT_EQ(m.Remove(vekString(key.c_str())), reference.erase(key) == 1); break;
        case 5: EXPECT_EQ(m.RemoveToPool(vekString(key.c_str())), reference.erase(key) == 1); break;
        case 6: {
            int* v = m.Find(key.c_str());
            auto it = reference.find(key);
            ASSERT_EQ(v != nullptr, it != reference.end()) << key;
            if (v) {
                EXPECT_EQ(*v, it->second);
            }
            break;
        }
        case 7: {
            size_t n = 0;
            for (int** v = m.GetValueArray(); *v; ++v) ++n;
            EXPECT_EQ(n, reference.size());
            break;
        }
        case 8:
            // About one step in 500 clears the map, some 40 times in the run, so it can fill up in
            // between.
            if (next(50) == 0) {
                if (next(2))
                    m.Clear();
                else
                    m.ClearToPool();
                reference.clear();
            }
            break;
        default: {
            // A sorted map makes the comparison independent of the bucket order.
            std::map<std::string, int> walked;
            for (GlMapCursor<vekString, int, GlStringHash> c(m); !c.Done(); c.Next()) {
                vekString k = c.Key();
                walked[k.GetCharBuf()] = c.Value();
            }
            EXPECT_EQ(walked, reference);
        }
        }
        // Stops at the first difference, since later steps would only repeat it.
        ASSERT_EQ(m.Count(), reference.size());
    }
}
