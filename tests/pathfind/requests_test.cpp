/*
 * Tests the velocity of straight moves, the turning of one path request into a result, and the
 * queue that does this work on a worker thread. A request carries an actor's serial, a finder's
 * name, start, goal and speed; the named finder is searched, and a result goes to a sink that
 * stores it in a locked inbox. Finders are kept globally by name, so the queue tests destroy them
 * all both first and last. Those tests wait until nothing is pending, call Stop and only then
 * compare the results.
 */
#include "core/globals.h"
#include "pathfind/move_to.h"
#include "pathfind/obstacles.h"
#include "pathfind/path_requests.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <atomic>
#include <cmath>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace {

using Key = PathResult::Key;
using testdata::eventually;

PathFinderMessage request(uint32_t serial, const char* finder, double sx, double sy, double gx, double gy,
                          double speed = 4)
{
    PathFinderMessage m;
    m.actorSerial = serial;
    m.finderName = finder;
    m.startX = sx;
    m.startY = sy;
    m.goalX = gx;
    m.goalY = gy;
    m.width = 4;
    m.height = 4;
    m.speed = speed;
    return m;
}

// Results as the main thread would see them.
struct Inbox {
    std::mutex lock;
    std::vector<PathResult> results;
    // The sink captures this, so the inbox must outlive the PathRequests that calls it. The tests
    // declare the inbox first, which makes it the later one to be destroyed.
    PathRequests::Sink sink()
    {
        return [this](PathResult&& r) {
            std::lock_guard<std::mutex> hold(lock);
            results.push_back(std::move(r));
        };
    }
    // Takes the lock because tests poll the size while the worker may be adding a result.
    size_t size()
    {
        std::lock_guard<std::mutex> hold(lock);
        return results.size();
    }
};

const PathWorkerTiming fast{0, 1};

TEST(MoveTo, StraightLineVelocities)
{
    // Angles are in degrees and y grows downwards, so 90 at speed 3 gives {0, -3}.
    const struct {
        double angle, speed;
        MoveVelocity want;
    } cases[] = {
        {0, 3, {3, 0}},
        {90, 3, {0, -3}},
        {180, 3, {-3, 0}},
        {270, 3, {0, 3}},
        {45, 2, {std::cos(pi / 4) * 2, -std::sin(pi / 4) * 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(straightMoveVelocity(c.angle, c.speed), c.want) << c.angle;
    // A speed is made positive: 0 becomes 1 and -2.5 loses its sign.
    EXPECT_EQ(moveToSpeed(0), 1);
    EXPECT_EQ(moveToSpeed(-2.5), 2.5);
    EXPECT_FALSE(moveToHasObstacle(nullptr));
    EXPECT_FALSE(moveToHasObstacle(""));
    EXPECT_FALSE(moveToHasObstacle("(none)"));
    EXPECT_TRUE(moveToHasObstacle("Wall"));
}

TEST(ComputeRequestedPath, FramesAndKeys)
{
    GeoPathFinder f{vekString()};
    // Frames are the route's length divided by the speed, cut to a whole number, but at least one
    // per key: 10 / 3 gives 3, while 10 / 20 is raised to 2. The third row shows that unrounded
    // positions are measured: offsets of 10.4 and 4.2 make 11.2, and over 0.5 that gives 22, where
    // the keys would give 21. Its expected keys are rounded down, 10.9 to 10 and -3.7 to -4.
    const struct {
        double sx, sy, gx, gy, speed;
        std::vector<Key> keys;
        int frames;
    } cases[] = {
        {0, 0, 10, 0, 3, {{0, 0}, {10, 0}}, 3},
        {0, 0, 10, 0, 20, {{0, 0}, {10, 0}}, 2},
        {0.5, 0.5, 10.9, -3.7, 0.5, {{0, 0}, {10, -4}}, 22},           // keys truncate toward zero
        {0, 0, 1e12, 0, 1e-9, {{0, 0}, {2147483647, 0}}, 2147483647},  // saturates, never overflows
    };
    for (const auto& c : cases) {
        std::optional<PathResult> r = ComputeRequestedPath(f, request(9, "", c.sx, c.sy, c.gx, c.gy, c.speed));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->actorSerial, 9u);
        EXPECT_EQ(r->keys, c.keys) << c.gx;
        EXPECT_EQ(r->frames, c.frames) << c.gx;
    }
    EXPECT_FALSE(ComputeRequestedPath(f, request(9, "", 5, 5, 5, 5))) << "a one-point route is no path";

    // Around a box: at least one frame per key.
    f.AddBox(Box::Centred(50, 0, 20, 20));
    std::optional<PathResult> r = ComputeRequestedPath(f, request(9, "", 0, 0, 100, 0, 1000));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->keys.size(), 4u);
    EXPECT_EQ(r->frames, 4);
}

TEST(PathRequests, OneWaitingRequestPerActorWithTheNewestData)
{
    GeoPathFinder::DestroyAll();
    {
        GeoPathFinder::Lease wall = GeoPathFinder::GetOrCreate("Wall");
        // The finder's mutex is held while its boxes change. The box lies far from the routes
        // below and is there because a finder without boxes gives no result. The block ends lock
        // and lease before the worker starts.
        MuteEx hold(wall->Mutex());
        wall->AddBox(Box::Centred(-500, -500, 10, 10));
    }
    Inbox inbox;
    PathRequests requests;
    // Queued before Start, so the worker cannot take one early and the count is certain. The third
    // request replaces the data of actor 1's waiting one but keeps its place: two are pending, and
    // actor 1 is answered first, with the goal {30, 5}.
    requests.RequestPath(request(1, "Wall", 0, 0, 10, 0));
    requests.RequestPath(request(2, "Wall", 0, 0, 20, 0));
    requests.RequestPath(request(1, "Wall", 0, 0, 30, 5));
    EXPECT_EQ(requests.Pending(), 2);
    ASSERT_TRUE(requests.Start(inbox.sink(), fast));
    ASSERT_TRUE(eventually([&] { return inbox.size() == 2 && requests.Pending() == 0; }));
    requests.Stop();
    EXPECT_EQ(inbox.results[0].actorSerial, 1u);
    EXPECT_EQ(inbox.results[0].keys.back(), (Key{30, 5}));
    EXPECT_EQ(inbox.results[1].actorSerial, 2u);
    GeoPathFinder::DestroyAll();
}

TEST(PathRequests, AFinderWithoutBoxesGivesNoResult)
{
    GeoPathFinder::DestroyAll();
    Inbox inbox;
    PathRequests requests;
    ASSERT_TRUE(requests.Start(inbox.sink(), fast));
    requests.RequestPath(request(1, "Nobody", 0, 0, 10, 0));
    ASSERT_TRUE(eventually([&] { return requests.Pending() == 0; }));
    requests.Stop();
    EXPECT_EQ(inbox.size(), 0u);
    requests.Stop();  // twice is harmless
    GeoPathFinder::DestroyAll();
}

// Actors come and go, re-request, and the queue is cleared and the finders
// destroyed while searches run. Run under the sanitizers.
TEST(PathRequests, StressWithActorsDestroyedRequestsClearedAndFindersRebuilt)
{
    GeoPathFinder::DestroyAll();
    std::atomic<int> epoch{0};
    std::atomic<int> staleResults{0};
    Inbox inbox;
    PathRequests requests;
    // The goal's x carries the epoch the request was made in: no result of
    // an epoch closed by ClearPathRequests may be handed on.
    ASSERT_TRUE(requests.Start(
        [&](PathResult&& r) {
            // Read before the result is moved on below. A goal x of 1003, for example, belongs to
            // epoch 3.
            if (r.keys.back().x - 1000 != epoch.load()) ++staleResults;
            inbox.sink()(std::move(r));
        },
        fast));

    std::vector<ObstacleActor> field;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y) field.push_back({200.0 + x * 60, -330.0 + y * 60, 20, 20, false, {}});
    std::mt19937 rng(5);
    std::set<uint32_t> alive;
    uint32_t nextSerial = 1;
    auto ask = [&](uint32_t serial) {
        // The finder may have been destroyed since the last request, and without boxes it would
        // give no result, so the obstacles are refreshed before the request.
        refreshObstacles("Wall", 0, 0, field);
        requests.RequestPath(request(serial, "Wall", 0, 0, 1000 + epoch.load(), double(serial % 300) - 150));
    };
    for (int step = 0; step < 3000; ++step) {
        // The values 5 to 9, half of the steps, ask for a path; the other five actions get a tenth
        // each.
        switch (rng() % 10) {
        case 0: alive.insert(nextSerial++); break;
        case 1:
            if (!alive.empty()) alive.erase(alive.begin());  // destroyed; its serial never comes back
            break;
        case 2:
            // Clear first, then raise the epoch: a result delivered just before the clear still
            // matches its epoch. The other way round it would be counted as stale.
            requests.ClearPathRequests();
            ++epoch;
            break;
        case 3: GeoPathFinder::DestroyAll(); break;
        case 4:
            field[rng() % field.size()].x += 1;  // obstacles move: the boxes are refilled
            break;
        default:
            if (!alive.empty()) ask(*std::next(alive.begin(), long(rng() % alive.size())));
        }
        // Gives the worker time to run, so that its searches overlap the changes made here.
        if (step % 20 == 0) SDL_Delay(1);
    }

    // Nothing lost: a last request from every live actor is answered.
    requests.ClearPathRequests();
    ++epoch;
    for (uint32_t serial : alive) ask(serial);
    ASSERT_TRUE(eventually([&] { return requests.Pending() == 0; }));
    requests.Stop();
    EXPECT_EQ(staleResults.load(), 0);
    std::set<uint32_t> answered;
    // Earlier epochs may have answered the same actors, so only results of the last one count.
    for (const PathResult& r : inbox.results)
        if (r.keys.back().x - 1000 == epoch.load()) answered.insert(r.actorSerial);
    EXPECT_EQ(answered, alive);
    GeoPathFinder::DestroyAll();
}

}  // namespace
