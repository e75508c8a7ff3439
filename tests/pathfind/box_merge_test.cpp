// MergeBoxes against a plain merge: the walk over the boxes in tree order
// that checks every box, where every merge restarts the walk from the first
// box and a box's neighbours are scanned pair by pair from the start after
// each merge. Both must leave the same boxes in the
// same tree order, since the route search reads the boxes in that order.
#include "pathfind/geo_path_finder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Tree = RTree<Box*, 8, 4>;

void deleteBox(Box* b)
{
    delete b;
}

// The boxes the tree reports as meeting b's rectangle.
std::vector<Box*> meeting(const Tree& tree, const Box& b)
{
    std::vector<Box*> out;
    tree.Search(
        b.Rect(),
        [](Box* hit, void* list) {
            static_cast<std::vector<Box*>*>(list)->push_back(hit);
            return true;
        },
        &out);
    return out;
}

// One merge of the first ordered pair (i, j) that merges; false when none.
bool mergeFirstPair(Tree& tree, std::vector<Box*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < list.size(); ++j) {
            Box* a = list[i];
            Box* b = list[j];
            if (i == j || a == b) continue;
            if (Box::Contains(*b, *a)) {
                tree.Remove(b->Rect(), b);
            } else if (((a->w == b->w && a->cx == b->cx) || (a->h == b->h && a->cy == b->cy)) && Box::Touches(*a, *b)) {
                tree.SetDeleter(nullptr);
                tree.Remove(a->Rect(), a);
                tree.SetDeleter(deleteBox);
                Box::Unite(*a, *b);
                tree.Insert(a->Rect(), a);
                tree.Remove(b->Rect(), b);
            } else {
                continue;
            }
            list.erase(list.begin() + long(j));
            return true;
        }
    return false;
}

bool plainMerge(Tree& tree)
{
    bool fusedAny = false;
    for (bool restart = true; restart;) {
        restart = false;
        for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) {
            Box* b = *it;
            bool fused = false;
            for (;;) {
                std::vector<Box*> list = meeting(tree, *b);
                bool merged = false;
                while (list.size() >= 2 && mergeFirstPair(tree, list)) merged = true;
                if (!merged) break;
                fused = true;
                b = list.front();
            }
            if (fused) {
                fusedAny = restart = true;
                break;
            }
        }
    }
    return fusedAny;
}

std::vector<Box> inTreeOrder(const Tree& tree)
{
    std::vector<Box> out;
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) out.push_back(**it);
    return out;
}

bool same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::string show(const Box& b)
{
    return "(" + std::to_string(b.cx) + "," + std::to_string(b.cy) + " " + std::to_string(b.w) + "x" +
           std::to_string(b.h) + ")";
}

// Merges the boxes both ways and compares the results box by box.
void expectSameMerge(const std::vector<Box>& in, const std::string& what)
{
    GeoPathFinder finder{vekString()};
    Tree plain(deleteBox);
    for (const Box& b : in) {
        finder.AddBox(b);
        Box* copy = new Box(b);
        plain.Insert(copy->Rect(), copy);
    }
    bool fused = finder.MergeBoxes();
    EXPECT_EQ(fused, plainMerge(plain)) << what;
    std::vector<Box> got = finder.Boxes(), want = inTreeOrder(plain);
    ASSERT_EQ(got.size(), want.size()) << what << ": " << in.size() << " boxes in";
    for (size_t i = 0; i < got.size(); ++i) {
        const Box &g = got[i], &w = want[i];
        ASSERT_TRUE(same(g.cx, w.cx) && same(g.cy, w.cy) && same(g.w, w.w) && same(g.h, w.h))
            << what << ": box " << i << " is " << show(g) << ", the plain merge has " << show(w);
    }
}

// Boxes of random float sizes scattered over a square of side `spacing` x
// sqrt(n): merges are mostly one box swallowing another.
std::vector<Box> scattered(std::mt19937& rng, int n, float spacing = 45)
{
    float side = std::sqrt(float(n)) * spacing;
    std::uniform_real_distribution<float> pos(0, side), size(8, 30);
    std::vector<Box> out;
    for (int i = 0; i < n; ++i) out.push_back(Box::Centred(pos(rng), pos(rng), size(rng), size(rng)));
    return out;
}

// Boxes on a coarse lattice with a few sizes, crowded round a few centres:
// shared widths and centres make rows and columns fuse in long chains, and
// duplicates and nested boxes abound. With `unplaced`, a few boxes stand at
// NaN (they meet every rectangle a search passes them under).
std::vector<Box> clustered(std::mt19937& rng, int n, bool unplaced)
{
    std::vector<Box> out;
    const float sizes[] = {2, 4, 8, 12};
    for (int c = 0; c < 4; ++c) {
        float ox = float(rng() % 200), oy = float(rng() % 200);
        for (int i = 0; i < n / 4; ++i) {
            float cx = ox + 2 * float(rng() % 24), cy = oy + 2 * float(rng() % 24);
            float w = sizes[rng() % 4], h = rng() % 2 ? w : sizes[rng() % 4];
            if (unplaced && rng() % 32 == 0) cx = NAN;
            out.push_back(Box::Centred(cx, cy, w, h));
        }
    }
    return out;
}

// A tile grid with holes, some tiles doubled by a smaller box inside.
std::vector<Box> tiles(std::mt19937& rng, int side)
{
    std::vector<Box> out;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            if (rng() % 3 == 0) continue;
            out.push_back(Box::Centred(float(x) * 8 + 4, float(y) * 8 + 4, 8, 8));
            if (rng() % 4 == 0) out.push_back(Box::Centred(float(x) * 8 + 4, float(y) * 8 + 4, 2, 2));
        }
    return out;
}

// Small scattered boxes under large ones that each cover a good part of
// the field: sizes too unlike for a grid of the rectangles.
std::vector<Box> unlike(std::mt19937& rng, int n)
{
    std::vector<Box> out = scattered(rng, n);
    float side = std::sqrt(float(n)) * 45;
    std::uniform_real_distribution<float> pos(0, side), size(side / 2, side);
    for (int i = 0; i < n / 2; ++i) out.push_back(Box::Centred(pos(rng), pos(rng), size(rng), size(rng)));
    return out;
}

TEST(BoxMerge, SameBoxesInTheSameOrderAsThePlainMerge)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 6; ++round) {
        std::string r = " round " + std::to_string(round);
        expectSameMerge(scattered(rng, 150 + 100 * round), "scattered" + r);
        expectSameMerge(clustered(rng, 60 + 60 * round, false), "clustered" + r);
        expectSameMerge(clustered(rng, 60 + 60 * round, true), "clustered, a few at NaN" + r);
        expectSameMerge(tiles(rng, 6 + 2 * round), "tiles" + r);
        expectSameMerge(unlike(rng, 40 + 40 * round), "sizes too unlike for a grid" + r);
    }
    // Deeper trees, whose covers overlap more: a mergeable box often lies
    // within the cover of a subtree that does not hold it.
    expectSameMerge(scattered(rng, 4000), "scattered, 4000");
    expectSameMerge(scattered(rng, 2000, 15), "scattered densely, 2000");
}

}  // namespace
