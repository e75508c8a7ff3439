/*
 * Tests the search for a route around boxes that are widened by the mover's size. A helper sets
 * that size, runs Search, then asks for the path and the number of steps; the tests compare the
 * points with corners worked out by hand. When the goal cannot be reached, the route ends at the
 * explored point nearest to it, and a step limit bounds the work. Random fields are checked with a
 * separate clipping routine, so that an error in the search's own geometry cannot confirm itself.
 */
#include "pathfind/geo_path_finder.h"
#include "pathfind/segment.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

Box box(float cx, float cy, float w, float h)
{
    return Box::Centred(cx, cy, w, h);
}

struct Route {
    std::vector<PathPoint> back;  // Search's answer, reached node first
    std::vector<PathPoint> path;  // GetPath
    int steps;
};

// The mover's size has to be set before Search, which widens the boxes by it. GetPath and
// StepsTaken come afterwards, as they report on the search just made.
Route route(GeoPathFinder& f, float sx, float sy, float gx, float gy, float mw = 0, float mh = 0)
{
    Route r;
    f.moverWidth = mw;
    f.moverHeight = mh;
    EXPECT_TRUE(f.Search(r.back, sx, sy, gx, gy));
    f.GetPath(r.path);
    r.steps = f.StepsTaken();
    return r;
}

// Independent of the search's own geometry: does the segment a-b pass
// through the open rectangle (Liang-Barsky clipping in double)?
bool crossesInside(PathPoint a, PathPoint b, double x0, double y0, double x1, double y1)
{
    // A rectangle without width or height has no inside to cross.
    if (x0 >= x1 || y0 >= y1) return false;
    double t0 = 0, t1 = 1;
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    // From (0, 0) to (10, 0) through x 2 to 4 and y -1 to 1: the left edge gives t0 = 2 / 10, the
    // right edge t1 = 4 / 10, and the other two set no limit. Since 0.2 < 0.4, the segment
    // crosses.
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // Parallel to this edge: on it or beyond it the segment cannot pass inside, and
            // otherwise the edge sets no limit.
            if (q[i] <= 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Strict, so that touching an edge or a corner is not a crossing.
    return t0 < t1;
}

TEST(Segment, IntersectionCases)
{
    Vec2 at{0, 0};
    // The second segment is given as a start and an extent, not as two ends: {5, -5} with {0, 10}
    // runs to (5, 5) and so meets the first at x = 5.
    EXPECT_TRUE(segmentIntersection({0, 0}, {10, 0}, {5, -5}, {0, 10}, at));
    EXPECT_DOUBLE_EQ(at.x, 5);
    EXPECT_DOUBLE_EQ(at.y, 0);
    EXPECT_TRUE(segmentIntersection({0, 0}, {10, 0}, {10, 0}, {0, 5}, at)) << "touching counts";
    EXPECT_DOUBLE_EQ(at.x, 10);
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {11, -5}, {0, 10}, at));
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {2, 0}, {3, 0}, at)) << "collinear is no crossing";
    EXPECT_FALSE(segmentIntersection({0, 0}, {0, 0}, {0, -1}, {0, 2}, at)) << "a point crosses nothing";
    EXPECT_FALSE(segmentIntersection({0, 0}, {10, 0}, {5, 5}, {0, 0}, at));
}

TEST(Search, NoObstaclesGoesStraight)
{
    GeoPathFinder f{vekString()};
    Route r = route(f, 1, 2, 30, -40);
    // Search answers from the goal back to the start, GetPath from the start to the goal.
    EXPECT_EQ(r.back, (std::vector<PathPoint>{{30, -40}, {1, 2}}));
    EXPECT_EQ(r.path, (std::vector<PathPoint>{{1, 2}, {30, -40}}));
}

TEST(Search, StartEqualToGoalIsOnePoint)
{
    GeoPathFinder f{vekString()};
    f.AddBox(box(50, 0, 20, 20));
    Route r = route(f, 7, 7, 7, 7);
    EXPECT_EQ(r.back, (std::vector<PathPoint>{{7, 7}}));
    EXPECT_EQ(r.path, (std::vector<PathPoint>{{7, 7}}));
}

TEST(Search, OneBoxInTheWayIsPassedByTwoCorners)
{
    GeoPathFinder f{vekString()};
    f.AddBox(box(50, 0, 20, 20));
    Route r = route(f, 0, 0, 100, 0, 10, 6);  // widened: 30 × 26
    ASSERT_EQ(r.path.size(), 4u);
    EXPECT_EQ(r.path.front(), (PathPoint{0, 0}));
    EXPECT_EQ(r.path.back(), (PathPoint{100, 0}));
    // The ways above and below the box are equally long, so either is accepted.
    float side = r.path[1].y > 0 ? 1.0f : -1.0f;
    const Vec2 corners[2] = {{35, 13.0 * side}, {65, 13.0 * side}};
    for (int i = 0; i < 2; ++i) {
        Vec2 p{r.path[size_t(i) + 1].x, r.path[size_t(i) + 1].y};
        // Route points lie 0.02 outside the widened corner, away from the box's centre: (35, 13)
        // becomes about (34.985, 13.013). The tolerance is far smaller than that distance, so the
        // offset itself is tested.
        Vec2 out = unit(corners[i] - Vec2{50, 0});
        Vec2 want = corners[i] + 0.02 * out;
        EXPECT_NEAR(p.x, want.x, 1e-4) << i;
        EXPECT_NEAR(p.y, want.y, 1e-4) << i;
    }
}

TEST(Search, GoalInsideABoxEndsAtTheNearestPointOfTheExploredOutline)
{
    GeoPathFinder f{vekString()};
    f.AddBox(box(50, 0, 20, 20));
    Route r = route(f, 0, 0, 52, 1);
    EXPECT_LT(r.steps, GeoPathFinder::maxSearchSteps) << "the open set runs empty first";
    // Coming from the left, the walks meet at the right edge's bottom
    // corner; the explored outline passes nearest the goal along the top.
    ASSERT_GE(r.path.size(), 2u);
    // The right edge is closer to the goal, 8 against 9 for the top, but it was not explored, so
    // the end lies on the top. Its height is the corners' diagonal offset of 0.02, split evenly
    // between x and y.
    EXPECT_NEAR(r.path.back().x, 52, 1e-3);
    EXPECT_NEAR(r.path.back().y, 10 + 0.02 / std::sqrt(2.0), 1e-3);
}

// Nodes are measured from the float positions they keep: a node's distance
// to the goal taken from the unrounded point it was computed at makes a
// farther node look nearest, and the route ends there, on another way.
TEST(Search, AGoalInsideBoxesEndsAtTheExploredPointNearestTheGoal)
{
    GeoPathFinder f{vekString()};
    // The long digits matter: the case turns on float rounding, and shorter values could miss it.
    f.AddBox(box(371.90863f, 140.411865f, 10.1351223f, 37.568161f));
    f.AddBox(box(287.092499f, 145.317047f, 46.5020828f, 42.5964584f));
    f.AddBox(box(375.792877f, 157.745758f, 44.2582207f, 30.449789f));
    const float gx = 361.536957f, gy = 120.358109f;
    Route r = route(f, 31.7428894f, 279.544556f, gx, gy, 11.1662045f, 4.15098f);
    EXPECT_LT(r.steps, GeoPathFinder::maxSearchSteps) << "the open set runs empty first";
    // The goal lies 0.28 inside the left edge of the first widened box; the
    // explored edge passes it level with the goal.
    const PathPoint end = r.back.front();
    EXPECT_NEAR(end.x, 361.253265f, 1e-4);
    EXPECT_NEAR(end.y, gy, 1e-4);
    EXPECT_EQ(r.path.back(), end);
}

TEST(Search, EnclosedGoalInAFieldStopsAtTheStepLimit)
{
    GeoPathFinder f{vekString()};
    // Widened by the mover's 2, the boxes are 17 wide at a spacing of 20. That leaves lanes of 3
    // and so many corners to explore that the steps run out before the open set does.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y) f.AddBox(box(float(x) * 20, float(y) * 20, 15, 15));
    // A closed ring around the goal.
    f.AddBox(box(390, 380, 30, 2));
    f.AddBox(box(390, 400, 30, 2));
    f.AddBox(box(380, 390, 2, 30));
    f.AddBox(box(400, 390, 2, 30));
    // The goal lies where two lanes cross, and the ring blocks both lanes on either side of it.
    Route r = route(f, -30, -30, 390, 390, 2, 2);
    EXPECT_EQ(r.steps, GeoPathFinder::maxSearchSteps);
    EXPECT_LE(f.NodeCount(), 2 * GeoPathFinder::maxSearchSteps + 2) << "the open set stays bounded";
    EXPECT_EQ(r.back.back(), (PathPoint{-30, -30}));
    for (const PathPoint& p : r.path) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Search, DegenerateBoxesAlwaysEnd)
{
    // Zero-sized, huge, coincident and overlapping boxes; starts on corners
    // and inside boxes.
    GeoPathFinder f{vekString()};
    f.AddBox(box(10, 10, 0, 0));
    f.AddBox(box(10, 10, 0, 0));
    f.AddBox(box(30, 0, 10, 10));
    f.AddBox(box(35, 0, 10, 10));
    f.AddBox(box(30, 20, 10, 10));
    f.AddBox(box(-5e6f, 0, 1e6f, 1e6f));
    f.AddBox(box(1e30f, 1e30f, 1e30f, 1e30f));
    f.AddBox(box(NAN, 0, 10, 10));
    f.AddBox(box(0, 0, INFINITY, 1));
    const float cases[][4] = {{0, 0, 60, 0}, {25, 5, 60, 0},     {30, 0, 60, 0},       {10, 10, 60, 60},
                              {0, 0, 30, 0}, {-5e6f, 0, 100, 0}, {0, 0, 1e30f, 1e30f}, {0, 0, 0, 0}};
    // Reaching the goal is not asked for, since some goals lie inside boxes. The route must begin
    // exactly at the start, stay within the step limit and contain no NaN.
    for (const auto& c : cases) {
        Route r = route(f, c[0], c[1], c[2], c[3], 3, 3);
        ASSERT_FALSE(r.path.empty());
        EXPECT_EQ(r.path.front(), (PathPoint{c[0], c[1]}));
        EXPECT_LE(r.steps, GeoPathFinder::maxSearchSteps);
        for (const PathPoint& p : r.path) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
    }
}

TEST(Search, RandomFieldsGiveRoutesOutsideEveryWidenedBox)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> pos(0, 500), size(2, 40), mover(0, 12);
    const double slack = 0.05;  // the search keeps 0.01 to 0.02 clear of an outline
    int detours = 0;
    for (int round = 0; round < 150; ++round) {
        GeoPathFinder f{vekString()};
        float mw = mover(rng), mh = mover(rng);
        std::vector<Box> placed;
        // Boxes whose widened forms keep a gap between them, so the goal
        // is always reachable.
        for (int tries = 0; tries < 300 && placed.size() < 40; ++tries) {
            Box b = box(pos(rng), pos(rng), size(rng), size(rng));
            bool clear = true;
            // Each box grows by half the mover's size per side, so two of them need the full size
            // between them, plus 1. With widths 10 and 20 and a mover 4 wide, the centres must be
            // more than 15 + 4 + 1 = 20 apart; one axis is enough.
            for (const Box& o : placed)
                clear &= std::fabs(b.cx - o.cx) > (b.w + o.w) / 2 + mw + 1 ||
                         std::fabs(b.cy - o.cy) > (b.h + o.h) / 2 + mh + 1;
            if (!clear) continue;
            placed.push_back(b);
            f.AddBox(b);
        }
        // Draws again until the point is more than 1 outside the widened boxes, so neither start
        // nor goal is enclosed.
        auto freePoint = [&]() {
            for (;;) {
                PathPoint p{pos(rng), pos(rng)};
                bool inside = false;
                for (const Box& b : placed)
                    inside |=
                        std::fabs(p.x - b.cx) <= (b.w + mw) / 2 + 1 && std::fabs(p.y - b.cy) <= (b.h + mh) / 2 + 1;
                if (!inside) return p;
            }
        };
        PathPoint s = freePoint(), g = freePoint();
        Route r = route(f, s.x, s.y, g.x, g.y, mw, mh);
        ASSERT_FALSE(r.path.empty());
        EXPECT_EQ(r.path.front(), s) << round;
        EXPECT_EQ(r.path.back(), g) << round << ": a reachable goal is reached";
        // More than two points means the route was led around something. The count keeps the test
        // from passing on straight lines alone.
        detours += r.path.size() > 2;
        for (size_t i = 1; i < r.path.size(); ++i)
            for (const Box& b : placed) {
                // Half the widened size less the slack, so that rounding along an outline does not
                // count as crossing.
                double hw = (b.w + mw) / 2 - slack, hh = (b.h + mh) / 2 - slack;
                ASSERT_FALSE(crossesInside(r.path[i - 1], r.path[i], b.cx - hw, b.cy - hh, b.cx + hw, b.cy + hh))
                    << "round " << round << " segment " << i;
            }
    }
    EXPECT_GT(detours, 75) << "most fields put boxes in the way";
}

}  // namespace
