// Paths along their curves: positions against an evaluator written here in
// another form (per-key source and destination tangents, each segment a
// Bezier cubic by de Casteljau), building paths point by point, re-timing
// by length, directions, and the path of a MoveTo route.
#include "core/geometry.h"
#include "runtime/data/path.h"
#include "runtime/world/path_route.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

struct Key {
    double x, y;
    int frame;
    double t = 0, c = 0, b = 0;
    bool linear = false;
};

// The reference curve. Key j's source tangent (leaving it) and destination
// tangent (arriving at it) in the classical tension-continuity-bias form,
// with the half-weights and the 2 d / (d_prev + d_next) spacing
// adjustment; an end key has a tangent from its one segment only.
class Reference {
public:
    explicit Reference(std::vector<Key> k) : keys(std::move(k)) {}

    double at(double t, int channel) const
    {
        auto p = [&](size_t j) { return channel == 0 ? keys[j].x : keys[j].y; };
        if (keys.size() == 1) return p(0);
        size_t i = 0;
        while (i + 2 < keys.size() && t > keys[i + 1].frame) ++i;
        const Key &k0 = keys[i], &k1 = keys[i + 1];
        double s = (t - k0.frame) / double(k1.frame - k0.frame);
        if (k1.linear) return p(i) * (1 - s) + p(i + 1) * s;
        double source = sourceTangent(i, p);
        double destination = destinationTangent(i + 1, p);
        double c[4] = {p(i), p(i) + source / 3, p(i + 1) - destination / 3, p(i + 1)};
        for (int level = 3; level > 0; --level)
            for (int j = 0; j < level; ++j) c[j] = c[j] * (1 - s) + c[j + 1] * s;
        return c[0];
    }

private:
    template <class P> double sourceTangent(size_t j, P p) const
    {
        const Key& k = keys[j];
        double toNext = p(j + 1) - p(j);
        double incoming = (1 - k.t) * (1 + k.c) * (1 + k.b) / 2;
        double outgoing = (1 - k.t) * (1 - k.c) * (1 - k.b) / 2;
        if (j == 0) return (incoming + outgoing) * toNext;
        double dPrev = keys[j].frame - keys[j - 1].frame, dNext = keys[j + 1].frame - keys[j].frame;
        return 2 * dNext / (dPrev + dNext) * (incoming * (p(j) - p(j - 1)) + outgoing * toNext);
    }
    template <class P> double destinationTangent(size_t j, P p) const
    {
        const Key& k = keys[j];
        double fromPrev = p(j) - p(j - 1);
        double incoming = (1 - k.t) * (1 - k.c) * (1 + k.b) / 2;
        double outgoing = (1 - k.t) * (1 + k.c) * (1 - k.b) / 2;
        if (j + 1 == keys.size()) return (incoming + outgoing) * fromPrev;
        double dPrev = keys[j].frame - keys[j - 1].frame, dNext = keys[j + 1].frame - keys[j].frame;
        return 2 * dPrev / (dPrev + dNext) * (incoming * fromPrev + outgoing * (p(j + 1) - p(j)));
    }

    std::vector<Key> keys;
};

// A path whose keys go in through SetKey; the second call at a frame
// changes only a value. SetKey makes no straight segments: those come from
// stored records (path_load_test).
Path pathOf(const std::vector<Key>& keys)
{
    Path path(vekString("p"), uint16_t(keys.size()), 0);
    for (const Key& k : keys) {
        path.SetKey(k.frame, 0, k.x, k.t, k.c, k.b);
        path.SetKey(k.frame, 1, k.y, k.t, k.c, k.b);
    }
    return path;
}

std::vector<Key> randomKeys(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(2, 7), gap(1, 40);
    std::uniform_real_distribution<double> pos(-500, 500), shape(-1, 1);
    std::vector<Key> keys;
    int frame = 0;
    for (int i = count(rng); i > 0; --i) {
        keys.push_back({pos(rng), pos(rng), frame, shape(rng), shape(rng), shape(rng)});
        frame += gap(rng);
    }
    return keys;
}

}  // namespace

TEST(PathCurve, MatchesTheReferenceAtChosenFrames)
{
    const std::vector<std::vector<Key>> cases = {
        // Even spacing, plain Catmull-Rom-like keys.
        {{0, 0, 0}, {100, 50, 10}, {200, 0, 20}, {300, 80, 30}},
        // Uneven spacing and every shape parameter in play.
        {{10, -20, 0, 0.5, -0.3, 0.2},
         {-40, 90, 7, -0.4, 0.6, -0.7},
         {75, 15, 31, 0.2, 0.1, 0.9},
         {5, 5, 33, -1, 0, 0},
         {-60, -60, 80, 0.3, -0.8, -0.2}},
        // Two keys: both tangents are end tangents.
        {{3, 4, 0, 0.25, 0.5, -0.5}, {-97, 204, 13, -0.5, -0.25, 0.75}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        Reference ref(cases[n]);
        Path path = pathOf(cases[n]);
        const int last = cases[n].back().frame;
        for (double t : {0.0, 0.5, 1.0, 2.25, last / 3.0, last / 2.0, last - 1.0, last - 0.125, double(last)}) {
            SCOPED_TRACE(t);
            double v[2] = {0, 0};
            path.Evaluate(v, t);
            EXPECT_NEAR(v[0], ref.at(t, 0), 1e-9);
            EXPECT_NEAR(v[1], ref.at(t, 1), 1e-9);
            for (int channel = 0; channel < 2; ++channel) {
                double r = ref.at(t, channel);
                if (std::fabs(r - std::round(r)) < 1e-6) continue;  // too close to call
                EXPECT_EQ(channel ? path.GetY(t) : path.GetX(t), int(std::trunc(r)));
            }
        }
    }
}

TEST(PathCurve, RandomKeySetsPassThroughTheirKeysAndMatchTheReference)
{
    std::mt19937 rng(20);
    for (int round = 0; round < 200; ++round) {
        std::vector<Key> keys = randomKeys(rng);
        Reference ref(keys);
        Path path = pathOf(keys);
        ASSERT_EQ(path.GetKeyCount(), int(keys.size()));
        ASSERT_EQ(path.GetLastFrame(), keys.back().frame);
        for (const Key& k : keys) {
            PathPosition at = path.GetPoint(k.frame);
            EXPECT_NEAR(at.x, k.x, 1e-9);
            EXPECT_NEAR(at.y, k.y, 1e-9);
        }
        for (double t = 0; t <= keys.back().frame; t += 0.75) {
            PathPosition at = path.GetPoint(t);
            ASSERT_NEAR(at.x, ref.at(t, 0), 1e-7) << "round " << round << " frame " << t;
            ASSERT_NEAR(at.y, ref.at(t, 1), 1e-7) << "round " << round << " frame " << t;
        }
    }
}

TEST(PathCurve, FramesAreLimitedAndPositionsTruncatedTowardZero)
{
    Path path = pathOf({{-1, 7, 0}, {-28, 61, 10}, {9, -3, 20}});
    EXPECT_EQ(path.GetX(-4), -1);
    EXPECT_EQ(path.GetY(-4), 7);
    EXPECT_EQ(path.GetX(500), 9);
    EXPECT_EQ(path.GetY(500), -3);
    EXPECT_EQ(path.GetX(std::nan("")), -1);
    // -2.5 truncates to -2, not -3.
    Path half = pathOf({{0, 0, 0}, {-5, 5, 2}});
    EXPECT_DOUBLE_EQ(half.GetPoint(1).x, -2.5);
    EXPECT_EQ(half.GetX(1), -2);
    EXPECT_EQ(half.GetY(1), 2);

    Path empty(vekString(), 2, 10);
    EXPECT_EQ(empty.GetX(3), 0);
    EXPECT_EQ(empty.GetY(3), 0);
    EXPECT_EQ(empty.GetAngle(3), 0);
    Path single = pathOf({{12, -8, 4}});
    EXPECT_EQ(single.GetX(0), 12);
    EXPECT_EQ(single.GetY(99), -8);
}

TEST(PathCurve, SetKeyChangesAnExistingKeyOrInsertsFromTheCurve)
{
    Path path = pathOf({{0, 0, 0}, {100, 40, 10}, {0, 80, 20}});
    PathPosition before = path.GetPoint(5);
    path.SetKey(5, 0, 33, 0, 0, 0);  // between keys: y comes from the curve
    ASSERT_EQ(path.GetKeyCount(), 4);
    EXPECT_EQ(path.GetKey(1).frame, 5);
    EXPECT_EQ(path.GetKey(1).value[0], 33);
    EXPECT_DOUBLE_EQ(path.GetKey(1).value[1], before.y);

    path.SetKey(30, 1, 7, 0, 0, 0);  // after the last key: x starts at 0
    EXPECT_EQ(path.GetLastFrame(), 30);
    EXPECT_EQ(path.GetKey(4).value[0], 0);
    EXPECT_EQ(path.GetKey(4).value[1], 7);

    path.SetKey(10, 1, -1, 0.9, 0.9, 0.9);  // an existing frame: only the value
    EXPECT_EQ(path.GetKeyCount(), 5);
    EXPECT_EQ(path.GetKey(2).value[0], 100);
    EXPECT_EQ(path.GetKey(2).value[1], -1);
    EXPECT_EQ(path.GetKey(2).tension, 0);

    Path fresh(vekString(), 2, 0);
    fresh.SetDefaultValues(4, 5);
    fresh.SetKey(3, 1, 9, 0, 0, 0);  // the first key: the defaults
    EXPECT_EQ(fresh.GetKey(0).value[0], 4);
    EXPECT_EQ(fresh.GetKey(0).value[1], 9);
    for (int bad : {-1, int(kEnvelopeFrameEnd), 70000}) fresh.SetKey(bad, 0, 1, 0, 0, 0);
    fresh.SetKey(4, 2, 1, 0, 0, 0);  // a channel the path lacks
    EXPECT_EQ(fresh.GetKeyCount(), 1);
}

TEST(PathBuild, AddPointSpacesKeysEvenlyUntilEveryPointHasOne)
{
    Path path(vekString("built"), 3, 21);
    path.AddPoint(0, 0, 0);
    path.AddPoint(50, 10, 0.5);
    path.AddPoint(100, 0, 0);
    path.AddPoint(999, 999, 0);  // a fourth point of a three-point path
    ASSERT_EQ(path.GetKeyCount(), 3);
    EXPECT_EQ(path.GetKey(1).frame, 10);
    EXPECT_EQ(path.GetKey(2).frame, 20);
    EXPECT_EQ(path.GetKey(1).tension, 0.5);
    EXPECT_EQ(path.GetLastFrame(), 20);
    EXPECT_EQ(path.GetX(20), 100);
    EXPECT_EQ(path.GetNextKeyFrame(), 30);
}

TEST(PathBuild, TotalFramesStayBelowTheEndMarker)
{
    // A slow move over a long route: frames beyond what a key frame can
    // hold would push keys past the end marker or wrap.
    Path path(vekString(), 3, 70000);
    for (int i = 0; i < 3; ++i) path.AddPoint(i * 10, 0, 0);
    ASSERT_EQ(path.GetKeyCount(), 3);
    EXPECT_LT(path.GetLastFrame(), kEnvelopeFrameEnd);
    EXPECT_LT(path.GetKey(1).frame, path.GetKey(2).frame);
    EXPECT_EQ(path.GetX(path.GetLastFrame()), 20);
}

TEST(PathBuild, SpreadKeysByLengthRetimesByDistance)
{
    Path path(vekString(), 3, 100);
    path.AddPoint(0, 0, 0);
    path.AddPoint(10, 0, 0);
    path.AddPoint(100, 0, 0);
    ASSERT_EQ(path.GetKey(1).frame, 50);
    path.SpreadKeysByLength();
    EXPECT_NEAR(path.GetKey(1).frame, 10, 3);
    EXPECT_EQ(path.GetKey(2).frame, 100);
    EXPECT_EQ(path.GetX(path.GetKey(1).frame), 10);

    // All points at one place: no length to spread by.
    Path still(vekString(), 4, 30);
    for (int i = 0; i < 4; ++i) still.AddPoint(0, 0, 0);
    still.SpreadKeysByLength();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(still.GetKey(i).frame, i * 10);
}

TEST(PathBuild, SpreadKeysKeepsKeysInOrderInsideThePath)
{
    // Clustered points over few frames: computed frames collide or reach
    // the last key, and the keys must stay strictly increasing.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> count(3, 12), cluster(0, 2), jitter(0, 3);
    for (int round = 0; round < 300; ++round) {
        int n = count(rng);
        int frames = n - 1 + jitter(rng) * n;
        Path path{vekString(), uint16_t(n), uint32_t(frames)};
        for (int i = 0; i < n; ++i) {
            int at = cluster(rng) == 0 ? 0 : 400;
            path.AddPoint(at + jitter(rng), jitter(rng), 0);
        }
        const int last = path.GetKey(n - 1).frame;
        path.SpreadKeysByLength();
        ASSERT_EQ(path.GetKey(0).frame, 0);
        ASSERT_EQ(path.GetKey(n - 1).frame, last);
        for (int i = 1; i < n; ++i) ASSERT_LT(path.GetKey(i - 1).frame, path.GetKey(i).frame) << "round " << round;
    }
}

TEST(PathAngle, DirectionsOfTravel)
{
    EXPECT_EQ(computeDirection(0, 0, 0, 0), 0);
    EXPECT_EQ(computeDirection(1, 1, 1, -3), 90);
    EXPECT_EQ(computeDirection(1, 1, 1, 4), 270);
    EXPECT_EQ(computeDirection(1, 1, -2, 1), 180);
    EXPECT_NEAR(computeDirection(0, 0, 1, 1), 315, 1e-12);
    EXPECT_NEAR(computeDirection(0, 0, -1, -1), 135, 1e-12);

    // Right for ten frames, then down for ten (screen y grows downwards).
    Path turn(vekString(), 3, 20);
    turn.AddPoint(0, 0, 0);
    turn.AddPoint(100, 0, 0);
    turn.AddPoint(100, 100, 0);
    auto direction = [&](int from, int to) {
        PathPosition a = turn.GetPoint(from), b = turn.GetPoint(to);
        return computeDirection(0, 0, b.x - a.x, b.y - a.y);
    };
    EXPECT_DOUBLE_EQ(turn.GetAngle(-5), direction(0, 1));
    EXPECT_DOUBLE_EQ(turn.GetAngle(0), direction(0, 1));
    EXPECT_DOUBLE_EQ(turn.GetAngle(7), direction(6, 8));
    EXPECT_DOUBLE_EQ(turn.GetAngle(19), direction(18, 19));
    EXPECT_DOUBLE_EQ(turn.GetAngle(40), direction(18, 19));
    EXPECT_GT(turn.GetAngle(19), 180);

    Path shortPath(vekString(), 2, 2);
    shortPath.AddPoint(0, 0, 0);
    shortPath.AddPoint(0, 50, 0);
    EXPECT_EQ(shortPath.GetAngle(1), 0);
}

TEST(PathRoute, ARouteBecomesAPathSpreadByLength)
{
    PathResult route;
    route.frames = 110;
    route.keys = {{0, 0}, {10, 0}, {100, 0}};
    std::unique_ptr<Path> path = pathFromRoute(route);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->GetName().GetLength(), 0);
    EXPECT_EQ(path->GetKeyCount(), 3);
    EXPECT_EQ(path->GetLastFrame(), 110);
    EXPECT_NEAR(path->GetKey(1).frame, 11, 3);
    EXPECT_EQ(path->GetX(0), 0);
    EXPECT_EQ(path->GetX(110), 100);

    route.frames = 1 << 20;  // a slow move: the frames stay below the end marker
    path = pathFromRoute(route);
    ASSERT_TRUE(path);
    EXPECT_LT(path->GetLastFrame(), kEnvelopeFrameEnd);
    EXPECT_EQ(path->GetX(path->GetLastFrame()), 100);

    route.frames = 2;  // fewer frames than points
    path = pathFromRoute(route);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->GetKeyCount(), 3);

    route.keys.resize(1);
    EXPECT_FALSE(pathFromRoute(route));
}
