// The grid's meetings against a scan of every pair, on fields that stress
// its cells: like sizes, shared edges, points, a field one cell high; and
// the fields it must decline: crowded cells, one rectangle over all,
// infinite edges.
#include "pathfind/meet_grid.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::set<std::pair<int32_t, int32_t>>;

// The reference answer: each pair is tested once, with the lower index first, the same form in
// which gridded returns its pairs.
Pairs scanned(const std::vector<RTreeRect>& rects)
{
    Pairs out;
    for (size_t a = 0; a < rects.size(); ++a)
        for (size_t b = a + 1; b < rects.size(); ++b)
            if (rectsOverlap(rects[a], rects[b])) out.insert({int32_t(a), int32_t(b)});
    return out;
}

// Every meeting found from both rectangles, and once from each; every
// meeting once among the later meetings; a position's meetings, with
// itself, those of its rectangle, and it among those filed like it; the
// order a permutation of the rectangles.
Pairs gridded(const std::vector<RTreeRect>& rects, const MeetGrid& grid, const std::string& what)
{
    // The grid numbers rectangles by its own positions, so order maps a position back to an index
    // in rects. As many distinct indexes as rectangles, and no more entries than that, means none
    // is lost or filed twice.
    std::vector<int32_t> order;
    for (size_t p = 0; p < grid.Size(); ++p) order.push_back(grid.IndexAt(p));
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()).size(), rects.size()) << what;
    EXPECT_EQ(order.size(), rects.size()) << what;
    // Pairs are kept with their direction, so a failed insert means one rectangle reported the
    // same neighbour twice, not that both ends reported each other.
    std::set<std::pair<int32_t, int32_t>> found;  // (from, to), rectangle indexes
    for (size_t p = 0; p < order.size(); ++p)
        grid.ForEachMeeting(int32_t(p), [&](int32_t q) {
            // A position is not among its own meetings here, unlike in ForEachMeetingOf below.
            EXPECT_NE(size_t(q), p) << what;
            EXPECT_TRUE(found.insert({order[p], order[size_t(q)]}).second)
                << what << ": " << order[p] << " meets " << order[size_t(q)] << " twice";
        });
    Pairs out;
    for (const auto& f : found) {
        EXPECT_EQ(found.count({f.second, f.first}), 1u)
            << what << ": " << f.first << " meets " << f.second << " one way";
        out.insert({std::min(f.first, f.second), std::max(f.first, f.second)});
    }
    // These pairs are stored lower index first, so a meeting reported from both ends fails the
    // insert.
    Pairs later;
    for (size_t p = 0; p < order.size(); ++p)
        grid.ForEachLaterMeeting(int32_t(p), [&](int32_t q) {
            const int32_t a = order[p], b = order[size_t(q)];
            EXPECT_TRUE(later.insert({std::min(a, b), std::max(a, b)}).second)
                << what << ": a later meeting of " << a << " and " << b << " comes twice";
        });
    EXPECT_EQ(later, out) << what << ": the later meetings are not every meeting once";
    for (size_t p = 0; p < order.size(); ++p) {
        // The set around starts with p itself, because a search by p's rectangle finds p as well
        // while ForEachMeeting leaves it out.
        std::set<int32_t> of, around{int32_t(p)};
        grid.ForEachMeetingOf(grid.RectAt(p), [&](int32_t q) { EXPECT_TRUE(of.insert(q).second) << what; });
        grid.ForEachMeeting(int32_t(p), [&](int32_t q) { around.insert(q); });
        EXPECT_EQ(of, around) << what << ": the meetings of position " << p << "'s rectangle";
        // Adds one for each time p is reported, so a position visited twice fails just as a
        // missing one does.
        int itself = 0;
        grid.ForEachFiledLike(grid.RectAt(p), [&](int32_t q) { itself += q == int32_t(p); });
        EXPECT_EQ(itself, 1) << what << ": position " << p << " among those filed like it";
    }
    return out;
}

RTreeRect centred(float cx, float cy, float w, float h)
{
    // Lower corner first, then upper: centre (4, 4) and size 8 by 8 give (0, 0) to (8, 8).
    return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}};
}

std::vector<RTreeRect> scatteredRects(std::mt19937& rng, int n, float lo, float hi)
{
    // The side grows with the root of n, so there is one rectangle per 45 by 45 area whatever the
    // count, and lo and hi alone set how much they overlap. For 400 rectangles the side is 900.
    float side = std::sqrt(float(n)) * 45;
    std::uniform_real_distribution<float> pos(0, side), size(lo, hi);
    std::vector<RTreeRect> out;
    for (int i = 0; i < n; ++i) out.push_back(centred(pos(rng), pos(rng), size(rng), size(rng)));
    return out;
}

TEST(MeetGrid, FindsWhatAScanOfEveryPairFindsOrDeclines)
{
    constexpr float inf = INFINITY;
    std::mt19937 rng(77);
    struct Case {
        std::string what;
        bool answers;  // false: the grid declines
        // Called only when its case runs. The random fields draw from one shared generator, so
        // adding or moving a case that draws changes the fields of those after it.
        std::function<std::vector<RTreeRect>()> rects;
    };
    const Case cases[] = {
        {"scattered", true, [&] { return scatteredRects(rng, 2000, 8, 30); }},
        {"crowded", true, [&] { return scatteredRects(rng, 500, 40, 120); }},
        {"tiles sharing edges", true,
         [] {
             std::vector<RTreeRect> out;
             // Neighbours meet exactly on an edge: the first tile ends at x = 8, where the next
             // begins.
             for (int x = 0; x < 30; ++x)
                 for (int y = 0; y < 30; ++y) out.push_back(centred(float(x) * 8 + 4, float(y) * 8 + 4, 8, 8));
             return out;
         }},
        {"points, some on one spot", true,
         [&] {
             std::vector<RTreeRect> out;
             // Width and height are zero, and 300 points on 1600 possible spots make some
             // coincide.
             for (int i = 0; i < 300; ++i) out.push_back(centred(float(rng() % 40), float(rng() % 40), 0, 0));
             return out;
         }},
        {"a line of rectangles", true,
         [&] {
             std::vector<RTreeRect> out;
             // Every rectangle spans y from 3 to 7, so the field has no spread in height beyond
             // that of one rectangle.
             for (int i = 0; i < 300; ++i) out.push_back(centred(float(rng() % 3000), 5, 12, 4));
             return out;
         }},
        {"one alone", true, [] { return std::vector<RTreeRect>{centred(1, 1, 2, 2)}; }},
        {"none", true, [] { return std::vector<RTreeRect>{}; }},
        {"two on one spot", true, [] { return std::vector<RTreeRect>(2, centred(3, 3, 0, 0)); }},
        {"all on one spot", false, [] { return std::vector<RTreeRect>(50, centred(3, 3, 0, 0)); }},
        {"one over all", false,
         [&] {
             std::vector<RTreeRect> out = scatteredRects(rng, 1000, 8, 30);
             // The field's side is about 1423, so all the other centres lie within this rectangle.
             // It goes in the middle of the list, so it is neither the first nor the last one
             // filed.
             out.insert(out.begin() + 500, RTreeRect{{-10, -10}, {2000, 2000}});
             return out;
         }},
        {"an infinite edge", false,
         [&] {
             std::vector<RTreeRect> out = scatteredRects(rng, 400, 8, 30);
             out.push_back({{200, -inf}, {205, 50}});
             return out;
         }},
        {"a point at infinity", false,
         [&] {
             std::vector<RTreeRect> out = scatteredRects(rng, 400, 8, 30);
             // Both corners are infinite, so the width is infinity less infinity, which is NaN,
             // where the case above has an infinite height.
             out.push_back({{inf, 0}, {inf, 0}});
             return out;
         }},
    };
    for (const Case& c : cases) {
        std::vector<RTreeRect> rects = c.rects();
        MeetGrid grid;
        // A wrong answer stops the test here, since the checks below depend on whether the grid
        // took the rectangles.
        ASSERT_EQ(grid.File(rects), c.answers) << c.what;
        if (c.answers) {
            EXPECT_EQ(gridded(rects, grid, c.what), scanned(rects)) << c.what;
        } else {
            // A grid that declines must be left empty, with no rectangles partly filed.
            EXPECT_EQ(grid.Size(), 0u) << c.what;
        }
    }
}

}  // namespace
