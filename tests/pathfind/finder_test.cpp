/*
 * Tests box geometry, the merging of boxes, the registry of named finders with its leases, and the
 * filling of a finder from obstacle actors. The registry is shared by the whole process, so tests
 * that use it empty it with DestroyAll first. The obstacle tests call refreshObstacles and then
 * lease the finder of the same name to see which boxes it now holds. Expected boxes are compared
 * without regard to order.
 */
#include "core/globals.h"
#include "pathfind/geo_path_finder.h"
#include "pathfind/obstacles.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

Box box(float cx, float cy, float w, float h)
{
    return Box::Centred(cx, cy, w, h);
}

struct MergeCase {
    const char* what;
    std::vector<Box> in;
    std::vector<Box> out;  // any order
};

// Takes copies because it sorts them. Order plays no part, but duplicates count, and centres and
// sizes must be equal to the last bit of rounding; the disabled flag is not compared.
bool sameBoxes(std::vector<Box> a, std::vector<Box> b)
{
    auto key = [](const Box& x) { return std::tuple(x.cx, x.cy, x.w, x.h); };
    auto less = [&](const Box& x, const Box& y) { return key(x) < key(y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (key(a[i]) != key(b[i])) return false;
    return true;
}

std::string show(const std::vector<Box>& boxes)
{
    std::string s;
    for (const Box& b : boxes)
        s += "(" + std::to_string(b.cx) + "," + std::to_string(b.cy) + " " + std::to_string(b.w) + "x" +
             std::to_string(b.h) + ") ";
    return s;
}

TEST(Box, Predicates)
{
    // A negative width reaches left of the start: x runs from 6 to 10, which gives centre 8 and
    // width 4.
    Box r = Box::FromRect(10, 20, -4, 6);
    EXPECT_EQ(std::tuple(r.cx, r.cy, r.w, r.h), std::tuple(8.0f, 23.0f, 4.0f, 6.0f));
    Box outer = box(0, 0, 10, 10);
    EXPECT_TRUE(outer.ContainsPoint(5, -5)) << "edges are inside";
    EXPECT_FALSE(outer.ContainsPoint(5.01f, 0));
    EXPECT_TRUE(Box::Contains(box(1, 1, 2, 2), outer));
    // This box spans x from 2 to 6, past the outer edge at 5.
    EXPECT_FALSE(Box::Contains(box(4, 0, 4, 2), outer));
    Box off = outer;
    off.disabled = 1;
    EXPECT_FALSE(Box::Contains(box(0, 0, 1, 1), off)) << "a disabled box contains nothing";
    // Sharing the edge at x = 5 is enough to touch; in the next check a gap of half a unit is not.
    EXPECT_TRUE(Box::Touches(outer, box(10, 0, 10, 10)));
    EXPECT_FALSE(Box::Touches(outer, box(10.5f, 0, 10, 10)));
}

TEST(GeoPathFinder, MergeBoxesTable)
{
    // Two boxes that touch fuse when they share width and centre x, or height and centre y: spans
    // -5 to 5 and 5 to 15 become -5 to 15, centre 5, width 20. A box wholly inside another is
    // dropped instead, as with the 4-wide one, whose span 8 to 12 lies within 2 to 22.
    const MergeCase cases[] = {
        {"same height and centre y, touching", {box(0, 0, 10, 10), box(10, 0, 10, 10)}, {box(5, 0, 20, 10)}},
        {"a small box inside a big one vanishes", {box(0, 0, 10, 10), box(1, 1, 2, 2)}, {box(0, 0, 10, 10)}},
        {"the big box second", {box(1, 1, 2, 2), box(0, 0, 10, 10)}, {box(0, 0, 10, 10)}},
        {"different widths stacked stay apart",
         {box(0, 0, 10, 10), box(0, 10, 6, 10)},
         {box(0, 0, 10, 10), box(0, 10, 6, 10)}},
        {"a 4-wide box in the row of a 20-wide one", {box(10, 0, 4, 10), box(12, 0, 20, 10)}, {box(12, 0, 20, 10)}},
        {"a column of three", {box(0, 0, 4, 4), box(0, 4, 4, 4), box(0, 8, 4, 4)}, {box(0, 4, 4, 12)}},
        {"equal width but apart", {box(0, 0, 4, 4), box(0, 5, 4, 4)}, {box(0, 0, 4, 4), box(0, 5, 4, 4)}},
        {"duplicates collapse", {box(3, 3, 2, 2), box(3, 3, 2, 2), box(3, 3, 2, 2)}, {box(3, 3, 2, 2)}},
        {"zero-sized boxes", {box(0, 0, 0, 0), box(0, 0, 0, 0), box(5, 5, 0, 0)}, {box(0, 0, 0, 0), box(5, 5, 0, 0)}},
        {"overlapping, unequal sizes stay",
         {box(0, 0, 10, 10), box(6, 6, 10, 8)},
         {box(0, 0, 10, 10), box(6, 6, 10, 8)}},
    };
    for (const MergeCase& c : cases) {
        GeoPathFinder finder{vekString()};
        for (const Box& b : c.in) finder.AddBox(b);
        // Adding boxes marks the set as altered, and merging clears the mark, also when no two
        // boxes could merge.
        EXPECT_TRUE(finder.BoxesAltered());
        finder.MergeBoxes();
        EXPECT_FALSE(finder.BoxesAltered());
        EXPECT_TRUE(sameBoxes(finder.Boxes(), c.out)) << c.what << ": " << show(finder.Boxes());
    }
}

TEST(GeoPathFinder, MergedBoxesCoverExactlyTheInputOnATileGrid)
{
    // A grid of unit tiles with holes: merging must neither lose nor add area.
    std::mt19937 rng(7);
    for (int round = 0; round < 10; ++round) {
        GeoPathFinder finder{vekString()};
        bool solid[20][20];
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y) {
                solid[x][y] = rng() % 3 != 0;
                if (solid[x][y]) finder.AddBox(box(float(x) * 8 + 4, float(y) * 8 + 4, 8, 8));
                // The small box lies wholly within its tile, so it gives the merge something to
                // swallow without changing the covered area.
                if (solid[x][y] && rng() % 4 == 0) finder.AddBox(box(float(x) * 8 + 4, float(y) * 8 + 4, 2, 2));
            }
        finder.MergeBoxes();
        std::vector<Box> merged = finder.Boxes();
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y) {
                // Edges count as inside, so a sample on a multiple of 8 could be covered by the
                // neighbouring tile. Tile 0,0 is sampled at (4.5, 3.5), well away from its edges.
                float px = float(x) * 8 + 4.5f, py = float(y) * 8 + 3.5f;  // inside one tile only
                bool covered = false;
                for (const Box& b : merged) covered |= b.ContainsPoint(px, py);
                ASSERT_EQ(covered, solid[x][y]) << round << ": tile " << x << "," << y;
            }
    }
}

TEST(GeoPathFinder, GetOrCreateAnswersOneFinderPerName)
{
    // Finders left by earlier tests would upset the exact counts below.
    GeoPathFinder::DestroyAll();
    {
        GeoPathFinder::Lease a = GeoPathFinder::GetOrCreate("Wall");
        GeoPathFinder::Lease b = GeoPathFinder::GetOrCreate("Wall");
        GeoPathFinder::Lease c = GeoPathFinder::GetOrCreate("Rock");
        ASSERT_TRUE(a && c);
        EXPECT_EQ(a.get(), b.get());
        EXPECT_NE(a.get(), c.get());
        EXPECT_EQ(GeoPathFinder::FinderCount(), 2);
        GeoPathFinder::PurgeUnused();
        EXPECT_EQ(GeoPathFinder::FinderCount(), 2) << "the purge spares finders in use";
    }
    // The three leases ended with the block above, so the same purge now removes both finders.
    GeoPathFinder::PurgeUnused();
    EXPECT_EQ(GeoPathFinder::FinderCount(), 0);

    GeoPathFinder::Lease held = GeoPathFinder::GetOrCreate("Wall");
    // The returned lease is dropped at the end of this statement, so only "Wall" is still in use
    // when DestroyAll runs, and only it survives.
    GeoPathFinder::GetOrCreate("Rock");
    GeoPathFinder::DestroyAll();  // must not wait for its own thread
    EXPECT_EQ(GeoPathFinder::FinderCount(), 1);
}

TEST(GeoPathFinder, DestroyAllWaitsForAFinderInUse)
{
    GeoPathFinder::DestroyAll();
    // The first flag tells the main thread that the finder is locked; the second is set just
    // before the lock and lease end, so it shows whether DestroyAll waited for them.
    std::atomic<bool> holding{false}, released{false};
    std::thread user([&] {
        // The mark is what gets this thread's own DestroyAll refused below, so the thread goes on
        // holding its finder.
        GeoPathFinder::MarkWorkerThread();
        GeoPathFinder::Lease f = GeoPathFinder::GetOrCreate("Wall");
        // Declared after the lease, so it is destroyed first: the mutex is unlocked while the
        // lease still keeps the finder alive.
        MuteEx hold(f->Mutex());
        holding = true;
        GeoPathFinder::DestroyAll();  // refused on the worker
        // Gives the main thread time to enter DestroyAll while the finder is held; a call that did
        // not wait would return with released still false.
        SDL_Delay(50);
        released = true;
    });
    while (!holding) SDL_Delay(1);
    GeoPathFinder::DestroyAll();
    EXPECT_TRUE(released) << "destroyed while another thread held it";
    EXPECT_EQ(GeoPathFinder::FinderCount(), 0);
    // The checks above are EXPECTs, which carry on after a failure, so the join is reached;
    // destroying a thread still joinable would end the program.
    user.join();
}

TEST(Obstacles, RefillOnlyWhenTheBoxesChange)
{
    GeoPathFinder::DestroyAll();
    // Actor positions are absolute and boxes are relative to the root, so an actor at the root's
    // own position gives a box centred on (0, 0).
    std::vector<ObstacleActor> actors = {{100, 50, 20, 10, false, {}}};
    // Positions that sum to 0 relative to the root still fill the first time.
    ASSERT_TRUE(refreshObstacles("Wall", 100, 50, actors));
    GeoPathFinder::Lease f = GeoPathFinder::GetOrCreate("Wall");
    EXPECT_TRUE(sameBoxes(f->Boxes(), {box(0, 0, 20, 10)}));

    // A tile set: a box per tile, none for the set itself; one without
    // tiles adds nothing.
    actors.push_back({300, 50, 40, 20, true, {{310, 60, 15, 15}, {330, 60, 15, 15}}});
    actors.push_back({500, 50, 1, 1, true, {}});
    ASSERT_TRUE(refreshObstacles("Wall", 100, 50, actors));
    // The tile at (310, 60) less the root (100, 50) gives (210, 10), and its size of 15 becomes a
    // box of 16; the plain actor keeps its 20 by 10.
    EXPECT_TRUE(sameBoxes(f->Boxes(), {box(0, 0, 20, 10), box(210, 10, 16, 16), box(230, 10, 16, 16)}));

    // Emptying the finder by hand exposes a needless refill, which would bring the boxes back. The
    // refresh still returns true when it leaves them alone.
    f->RemoveAllBoxes();
    ASSERT_TRUE(refreshObstacles("Wall", 100, 50, actors));
    EXPECT_EQ(f->BoxCount(), 0) << "unchanged obstacles leave the boxes alone";
}

// Any change of the obstacles refills the boxes, also when the offsets from
// the root add up as before: a gate at the root's position destroyed, a
// door opened to a smaller frame, a wall moved along a diagonal, two walls
// that trade places with a third.
TEST(Obstacles, AGoneResizedOrMovedObstacleRefillsTheBoxes)
{
    const ObstacleActor gate{40, 30, 16, 48, false, {}}, wall{140, 130, 8, 8, false, {}};
    // Sums of the offsets from the root (40, 30) match before and after. The wall goes from 100 +
    // 100 to 110 + 90, both 200; the traded pair goes from 10 + 10 to 10 + 10, though both walls
    // moved.
    const struct {
        const char* what;
        std::vector<ObstacleActor> before, after;
        std::vector<Box> boxes;
    } cases[] = {
        {"gate gone", {gate, wall}, {wall}, {box(100, 100, 8, 8)}},
        {"door opened", {gate, wall}, {{40, 30, 2, 2, false, {}}, wall}, {box(0, 0, 2, 2), box(100, 100, 8, 8)}},
        {"moved on a diagonal", {wall}, {{150, 120, 8, 8, false, {}}}, {box(110, 90, 8, 8)}},
        {"traded places",
         {{50, 30, 8, 8, false, {}}, {40, 40, 8, 8, false, {}}},
         {{60, 20, 8, 8, false, {}}, {30, 50, 8, 8, false, {}}},
         {box(20, -10, 8, 8), box(-10, 20, 8, 8)}},
    };
    for (const auto& c : cases) {
        // Each case starts without a finder, so its first refresh fills from nothing and the
        // second alone has to notice the change.
        GeoPathFinder::DestroyAll();
        ASSERT_TRUE(refreshObstacles("Wall", 40, 30, c.before));
        ASSERT_TRUE(refreshObstacles("Wall", 40, 30, c.after));
        GeoPathFinder::Lease f = GeoPathFinder::GetOrCreate("Wall");
        EXPECT_TRUE(sameBoxes(f->Boxes(), c.boxes)) << c.what << ": " << show(f->Boxes());
    }
    GeoPathFinder::DestroyAll();
}

TEST(Obstacles, NoObstacleActorsLeaveNoBoxesWhateverTheLastSignature)
{
    GeoPathFinder::DestroyAll();
    // One actor on the root's position, then two whose offsets cancel: each
    // set's signature is 0, the empty set's too.
    const std::vector<std::vector<ObstacleActor>> sets = {
        {{40, 30, 20, 10, false, {}}},
        {{50, 20, 8, 8, false, {}}, {30, 40, 8, 8, false, {}}},
    };
    for (const std::vector<ObstacleActor>& actors : sets) {
        ASSERT_TRUE(refreshObstacles("Wall", 40, 30, actors));
        GeoPathFinder::Lease f = GeoPathFinder::GetOrCreate("Wall");
        // Proves the boxes were there, so that the count of 0 below can only come from the empty
        // list.
        ASSERT_EQ(f->BoxCount(), int(actors.size()));
        ASSERT_TRUE(refreshObstacles("Wall", 40, 30, {}));
        EXPECT_EQ(f->BoxCount(), 0) << actors.size() << " actor(s) gone";
    }
    // The loop's lease has ended by now; one still held by this thread would keep its finder in
    // the registry.
    GeoPathFinder::DestroyAll();
}

}  // namespace
