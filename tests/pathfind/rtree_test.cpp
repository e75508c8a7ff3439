/*
 * Checks a tree of rectangles with at most 8 and at least 4 branches per node against simple
 * records kept by the tests. Random insertions and removals are mirrored in a map, and searches,
 * walks and marks must agree with it. Helpers descend from the root to check the shape and the
 * count of marked entries that every node keeps. Entries are pointers that serve only as
 * identities, and Remove and SetMark are given the rectangle an entry was inserted with, so the
 * tests keep those rectangles.
 */
#include "pathfind/rtree.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int*, 8, 4>;

RTreeRect rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y1}};
}

std::vector<int*> searchAll(const Tree& tree, const RTreeRect& r)
{
    std::vector<int*> hits;
    // The vector travels through the untyped context pointer. Returning true keeps the search
    // going; false would end it at the first hit.
    tree.Search(
        r,
        [](int* d, void* c) {
            static_cast<std::vector<int*>*>(c)->push_back(d);
            return true;
        },
        &hits);
    return hits;
}

// Checks node fill, leaf depth and covering rectangles; answers the number
// of leaf entries.
int checkNode(const Tree::Node* node, bool isRoot, int expectedLevel)
{
    // The expected level falls by one with each step down from the root, so a leaf at the wrong
    // depth fails here.
    EXPECT_EQ(node->level, expectedLevel);
    EXPECT_LE(node->count, 8);
    // The root alone may hold fewer than 4 branches.
    if (!isRoot) {
        EXPECT_GE(node->count, 4);
    }
    if (node->level == 0) return node->count;
    int entries = 0;
    for (int i = 0; i < node->count; ++i) {
        const Tree::Node* child = node->branch[i].child;
        const RTreeRect& cover = node->branch[i].rect;
        // Only the child's own rectangles are compared, as the recursion below checks the deeper
        // ones in turn. A cover larger than necessary passes, since containment is all that is
        // tested.
        for (int j = 0; j < child->count; ++j) {
            const RTreeRect& inner = child->branch[j].rect;
            for (int axis = 0; axis < 2; ++axis) {
                EXPECT_LE(cover.min[axis], inner.min[axis]);
                EXPECT_GE(cover.max[axis], inner.max[axis]);
            }
        }
        entries += checkNode(child, false, expectedLevel - 1);
    }
    return entries;
}

void checkShape(const Tree& tree)
{
    // The root's own level sets the expected depth, and the entries counted in the leaves must add
    // up to what the tree reports.
    EXPECT_EQ(checkNode(tree.Root(), true, tree.Root()->level), tree.Count());
}

// Up to 60 x 60, somewhere in 1000 x 1000.
RTreeRect randomRect(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0, 1000), size(0, 60);
    float x = pos(rng), y = pos(rng);
    return rect(x, y, x + size(rng), y + size(rng));
}

// Shared by the tests that pass countDeletion. Tree destructors raise it too, so a test sets it to
// 0 before it counts.
int deletions = 0;
void countDeletion(int*)
{
    ++deletions;
}

TEST(RTree, RandomFieldsAnswerWhatABruteForceScanAnswers)
{
    std::mt19937 rng(1234);
    // Only the addresses matter; the integers themselves are not read.
    int values[600];
    for (int round = 0; round < 4; ++round) {
        Tree tree;
        std::map<int*, RTreeRect> live;
        for (int step = 0; step < 1500; ++step) {
            int* key = &values[rng() % 600];
            // Serves twice: as the rectangle of a new entry, and on every step as the query below.
            RTreeRect r = randomRect(rng);
            auto found = live.find(key);
            // A live key is removed one time in three and otherwise left alone, so no key is in
            // the tree twice.
            if (found != live.end() && rng() % 3 == 0) {
                EXPECT_TRUE(tree.Remove(found->second, key));
                live.erase(found);
            } else if (found == live.end()) {
                tree.Insert(r, key);
                live[key] = r;
            }
            if (step % 50 == 0) checkShape(tree);
            std::vector<int*> hits = searchAll(tree, r);
            // Multisets, so that an entry reported twice fails; plain sets would hide it.
            std::multiset<int*> got(hits.begin(), hits.end()), want;
            for (auto& [data, box] : live)
                if (rectsOverlap(box, r)) want.insert(data);
            ASSERT_EQ(got, want) << "round " << round << " step " << step;
        }
        EXPECT_EQ(tree.Count(), int(live.size()));
        std::set<int*> walked;
        for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) walked.insert(*it);
        EXPECT_EQ(walked.size(), live.size());
    }
}

TEST(RTree, NinthEntrySplitsTheRootIntoTwoLeaves)
{
    Tree tree;
    int v[9];
    // Boxes 5 wide, 10 apart. A leaf holds 8, so the ninth insertion splits it, and with at least
    // 4 on either side the parts hold 4 and 5.
    for (int i = 0; i < 9; ++i) tree.Insert(rect(float(i) * 10, 0, float(i) * 10 + 5, 5), &v[i]);
    ASSERT_EQ(tree.Root()->level, 1);
    ASSERT_EQ(tree.Root()->count, 2);
    for (int i = 0; i < 2; ++i) EXPECT_GE(tree.Root()->branch[i].child->count, 4);
    checkShape(tree);
}

TEST(RTree, UnderfullLeafIsReinsertedAndRemoved)
{
    Tree tree(countDeletion);
    int v[9];
    std::vector<RTreeRect> rects;
    for (int i = 0; i < 9; ++i) {
        rects.push_back(rect(float(i) * 10, 0, float(i) * 10 + 5, 5));
        tree.Insert(rects.back(), &v[i]);
    }
    // Empty the smaller leaf down to 3; its entries must survive elsewhere.
    const Tree::Node* small = tree.Root()->branch[0].child;
    // Nine entries split into 4 and 5, so the smaller leaf holds exactly the minimum and one
    // removal makes it underfull.
    if (tree.Root()->branch[1].child->count < small->count) small = tree.Root()->branch[1].child;
    // Copied before the removal, because the leaf that small points to may not survive it.
    std::vector<int*> inSmall;
    for (int i = 0; i < small->count; ++i) inSmall.push_back(small->branch[i].data);
    deletions = 0;
    int* gone = inSmall[0];
    // The leaf falls to 3, so its entries move to the other one, where 5 + 3 = 8 just fits. The
    // root is then left with one branch, and that leaf takes its place. The difference gone - v is
    // the entry's index, which also finds its rectangle.
    ASSERT_TRUE(tree.Remove(rects[size_t(gone - v)], gone));
    // Reinserted entries must not reach the deleter; only the removed one counts.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(tree.Count(), 8);
    EXPECT_EQ(tree.Root()->level, 0) << "a root with one branch collapses";
    checkShape(tree);
    std::vector<int*> all = searchAll(tree, rect(-100, -100, 1000, 100));
    for (size_t i = 1; i < inSmall.size(); ++i) EXPECT_NE(std::find(all.begin(), all.end(), inSmall[i]), all.end());
}

TEST(RTree, SearchEdgesAndEarlyStop)
{
    Tree tree;
    int a, b, c;
    tree.Insert(rect(0, 0, 10, 10), &a);
    tree.Insert(rect(20, 0, 30, 10), &b);
    EXPECT_EQ(searchAll(tree, rect(10, 10, 15, 15)), std::vector<int*>{&a}) << "touching an edge finds the box";
    EXPECT_TRUE(searchAll(tree, rect(11, 11, 15, 15)).empty());

    int hits = 0;
    // Both boxes overlap the query, but the callback refuses to go on after the first. The search
    // then answers false, and the hit that stopped it is still counted.
    bool whole = tree.Search(
        rect(-5, -5, 50, 50), [](int*, void*) { return false; }, nullptr, &hits);
    EXPECT_FALSE(whole);
    EXPECT_EQ(hits, 1);

    EXPECT_FALSE(tree.Remove(rect(0, 0, 10, 10), &c)) << "data not in the tree changes nothing";
    EXPECT_EQ(tree.Count(), 2);
    Tree empty;
    EXPECT_TRUE(searchAll(empty, rect(0, 0, 1, 1)).empty());
    EXPECT_TRUE(Tree::Iterator(empty).AtEnd());
}

TEST(RTree, DeleterRunsOnRemovalUnlessTurnedOff)
{
    deletions = 0;
    int v[20];
    {
        Tree tree(countDeletion);
        for (int i = 0; i < 20; ++i) tree.Insert(rect(float(i), 0, float(i) + 1, 1), &v[i]);
        tree.SetDeleter(nullptr);
        ASSERT_TRUE(tree.Remove(rect(0, 0, 1, 1), &v[0]));
        EXPECT_EQ(deletions, 0);
        tree.SetDeleter(countDeletion);
        ASSERT_TRUE(tree.Remove(rect(1, 0, 2, 1), &v[1]));
        EXPECT_EQ(deletions, 1);
    }
    // Of 20 entries one was removed while no deleter was set, one was counted on removal, and the
    // remaining 18 are counted here.
    EXPECT_EQ(deletions, 19) << "the destructor deletes what is left";
}

// The marked entries under each node, from the test's own record of marks;
// checks every node's count against it.
int checkMarks(const Tree::Node* node, const std::set<int*>& marked)
{
    // A leaf counts its own marked entries, and an inner node adds up what its children answer.
    int under = 0;
    for (int i = 0; i < node->count; ++i)
        under += node->level == 0 ? int(marked.count(node->branch[i].data)) : checkMarks(node->branch[i].child, marked);
    EXPECT_EQ(node->marked, under);
    return under;
}

// The first entry in tree order that the record marks, or null.
int* firstMarkedByWalk(const Tree& tree, const std::set<int*>& marked)
{
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) {
        // The walk ends at the first marked entry, so only the flags up to that one are compared.
        EXPECT_EQ(it.Marked(), marked.count(*it) != 0);
        if (marked.count(*it)) return *it;
    }
    return nullptr;
}

TEST(RTree, MarksStayWithTheirEntriesThroughSplitsAndReinsertions)
{
    std::mt19937 rng(77);
    int values[400];
    for (int round = 0; round < 3; ++round) {
        Tree tree;
        std::map<int*, RTreeRect> live;
        // The test's own record of marks. A removed entry loses its mark, so a key that is
        // inserted again must start unmarked.
        std::set<int*> marked;
        for (int step = 0; step < 2000; ++step) {
            int* key = &values[rng() % 400];
            auto found = live.find(key);
            if (found == live.end()) {
                RTreeRect r = randomRect(rng);
                tree.Insert(r, key);
                live[key] = r;
            } else if (rng() % 4 == 0) {
                ASSERT_TRUE(tree.Remove(found->second, key));
                live.erase(found);
                marked.erase(key);
            } else {
                bool mark = rng() % 2 == 0;
                ASSERT_TRUE(tree.SetMark(found->second, key, mark));
                if (mark)
                    marked.insert(key);
                else
                    marked.erase(key);
            }
            if (step % 25 != 0) continue;
            EXPECT_EQ(tree.MarkedCount(), int(marked.size()));
            checkMarks(tree.Root(), marked);
            // Starts as null because the walk also answers null when nothing is marked.
            int* first = nullptr;
            EXPECT_EQ(tree.FirstMarked(first), !marked.empty());
            ASSERT_EQ(first, firstMarkedByWalk(tree, marked)) << "round " << round << " step " << step;
        }
    }
}

TEST(RTree, MarkEachSetsEveryMarkInTreeOrder)
{
    Tree tree;
    int v[100];
    for (int i = 0; i < 100; ++i)
        tree.Insert(rect(float(i % 10) * 7, float(i / 10) * 7, float(i % 10) * 7 + 5, float(i / 10) * 7 + 5), &v[i]);
    int next = 0;
    // The callback gets an entry's index in tree order, and its answer becomes the mark. Among 0
    // to 99 the indices 2, 5, up to 98 are chosen, which makes 33.
    tree.MarkEach([&](int32_t k) {
        EXPECT_EQ(k, next++);
        return k % 3 == 2;
    });
    EXPECT_EQ(next, 100);
    EXPECT_EQ(tree.MarkedCount(), 33);
    std::set<int*> marked;
    int index = 0;
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next(), ++index)
        if (index % 3 == 2) marked.insert(*it);
    checkMarks(tree.Root(), marked);
    int* first = nullptr;
    ASSERT_TRUE(tree.FirstMarked(first));
    EXPECT_EQ(first, firstMarkedByWalk(tree, marked));

    // Marking through the order a walk recorded, which puts every node after
    // those under it.
    Tree::NodeOrder order;
    // The recorded order fits the tree's present shape, so nothing may be inserted or removed
    // until it has been used below.
    tree.ForEachEntry([](const RTreeRect&, int*) {}, &order);
    std::set<const Tree::Node*> seen;
    // With children first, a node's count can be summed from counts that are already finished.
    for (const Tree::Node* node : order) {
        for (int i = 0; node->level > 0 && i < node->count; ++i)
            EXPECT_EQ(seen.count(node->branch[i].child), 1u) << "a child comes before its parent";
        EXPECT_TRUE(seen.insert(node).second) << "a node comes twice";
    }
    EXPECT_EQ(order.back(), tree.Root());
    // Replaces the earlier marks instead of adding to them: 0, 3, up to 99 are 34 entries.
    tree.MarkEach([](int32_t k) { return k % 3 == 0; }, &order);
    marked.clear();
    index = 0;
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next(), ++index)
        if (index % 3 == 0) marked.insert(*it);
    EXPECT_EQ(tree.MarkedCount(), 34);
    checkMarks(tree.Root(), marked);

    int stray = 0;
    EXPECT_FALSE(tree.SetMark(rect(0, 0, 5, 5), &stray, true)) << "data not in the tree is not marked";
    tree.MarkEach([](int32_t) { return false; });
    EXPECT_EQ(tree.MarkedCount(), 0);
    EXPECT_FALSE(tree.FirstMarked(first));
}

TEST(RTree, ForEachEntryWalksTheIteratorsOrder)
{
    std::mt19937 rng(5);
    int values[300];
    Tree tree;
    std::map<int*, RTreeRect> live;
    for (int& v : values) {
        live[&v] = randomRect(rng);
        tree.Insert(live[&v], &v);
    }
    // Taking out every third entry leaves 200 in a tree that has been through removals as well as
    // insertions.
    for (int i = 0; i < 300; i += 3) {
        ASSERT_TRUE(tree.Remove(live[&values[i]], &values[i]));
        live.erase(&values[i]);
    }
    std::vector<int*> iterated, walked;
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) iterated.push_back(*it);
    tree.ForEachEntry([&](const RTreeRect& r, int* data) {
        // Compared byte for byte, so the rectangle has to be exactly the one inserted.
        EXPECT_EQ(std::memcmp(&r, &live[data], sizeof r), 0) << "the entry's own rectangle";
        walked.push_back(data);
    });
    EXPECT_EQ(walked, iterated);
    EXPECT_EQ(walked.size(), live.size());
}

TEST(RTree, VolumeIsTheBoundingCircleInFloat)
{
    // half extents 3 and 4: radius 5
    EXPECT_EQ(rectVolume(rect(0, 0, 6, 8)), 25.0f * 3.14159274f);
    EXPECT_EQ(rectVolume(rect(2, 2, 2, 2)), 0.0f);
}

}  // namespace
