// Game timers on a game clock moved by hand, against an owner that records
// the events it is asked to fire.
#include "platform/clock.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_definition.h"
#include "runtime/events/game_timers.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

Uint32 rawNow = 0;
Uint32 fakeRaw()
{
    return rawNow;
}

struct FakeOwner : GameTimerOwner {
    bool active = true;
    uint32_t interval = 50;       // what the table answers
    std::vector<Uint32> firedAt;  // clock times of the events
    std::vector<VekTimerID> ended;
    std::function<void(VekTimerID)> duringEvent;

    bool IsActive(uint32_t) override { return active; }
    uint32_t OnTimer(uint32_t, VekTimerID id) override
    {
        firedAt.push_back(vekGetTicks());
        if (duringEvent) duringEvent(id);
        return interval;
    }
    void TimerEnded(uint32_t, VekTimerID id) override { ended.push_back(id); }
};

class GameTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        rawNow = 1000;
        setRawClock(fakeRaw);
        gameState.realFrameRate = 30;
        ownerStandIn.put(eventServices().gameTimerOwner, &owner);
        start = vekGetTicks();
    }
    void TearDown() override
    {
        for (VekTimerID id : ids) removeGameTimer(id);
        ownerStandIn.restore();
        setRawClock(nullptr);
        gameState.realFrameRate = 0;
        EXPECT_EQ(gameTimerCount(), 0u);
    }
    VekTimerID add(uint32_t maximum, int32_t count, uint8_t kind = 2, uint32_t minimum = 0)
    {
        ids.push_back(addGameTimer(7, maximum, count, kind, minimum));
        return ids.back();
    }
    // Runs the clock's timers once per millisecond up to the given time.
    void runUntil(Uint32 until)
    {
        while (rawNow < until) {
            ++rawNow;
            vekRunDueTimers();
        }
    }
    std::vector<Uint32> gaps() const
    {
        std::vector<Uint32> out;
        Uint32 before = start;
        for (Uint32 t : owner.firedAt) {
            out.push_back(t - before);
            before = t;
        }
        return out;
    }
    FakeOwner owner;
    StandIn<GameTimerOwner*> ownerStandIn;
    std::vector<VekTimerID> ids;
    Uint32 start = 0;
};

}  // namespace

TEST_F(GameTimers, LaterDelaysAreHeldToTheFrameRate)
{
    add(10, kTimerForever);
    runUntil(1000 + 10 + 33 * 3);
    EXPECT_EQ(gaps(), (std::vector<Uint32>{10, 33, 33, 33}));
}

TEST_F(GameTimers, ACountedTimerEndsAfterItsCount)
{
    const VekTimerID id = add(40, 3);
    runUntil(2000);
    EXPECT_EQ(owner.firedAt.size(), 3u);
    EXPECT_EQ(owner.ended, std::vector<VekTimerID>{id});
    EXPECT_EQ(findGameTimer(id), nullptr);

    const VekTimerID forever = add(40, kTimerForever);
    runUntil(3000);
    EXPECT_EQ(owner.firedAt.size(), 3u + 25u);
    EXPECT_NE(findGameTimer(forever), nullptr);
}

TEST_F(GameTimers, ATimerItsTableDoesNotKnowStopsAtItsFirstExpiry)
{
    owner.interval = 0;
    const VekTimerID id = add(40, kTimerForever);
    runUntil(1500);
    EXPECT_EQ(owner.firedAt.size(), 1u);
    EXPECT_EQ(owner.ended, std::vector<VekTimerID>{id});
    EXPECT_EQ(gameTimerCount(), 0u);
}

TEST_F(GameTimers, AnInactiveOwnerNeitherFiresNorCountsDown)
{
    owner.active = false;
    const VekTimerID id = add(40, 2);
    runUntil(1500);
    EXPECT_TRUE(owner.firedAt.empty());
    EXPECT_EQ(findGameTimer(id)->count, 2);
    owner.active = true;
    runUntil(1600);
    EXPECT_EQ(owner.firedAt.size(), 2u);
}

TEST_F(GameTimers, ATimerMayEndItselfOrAnotherDuringItsEvent)
{
    const VekTimerID other = add(1000, kTimerForever);
    const VekTimerID self = add(20, kTimerForever);
    // The actor goes, taking both of its timers.
    owner.duringEvent = [&](VekTimerID) {
        removeGameTimer(self);
        removeGameTimer(other);
    };
    runUntil(3000);
    EXPECT_EQ(owner.firedAt.size(), 1u);
    EXPECT_TRUE(owner.ended.empty());
    EXPECT_EQ(gameTimerCount(), 0u);
}

TEST_F(GameTimers, RandomDelaysStayInTheirRange)
{
    std::srand(5);
    gameState.realFrameRate = 1000;  // a floor of 1 ms
    add(500, kTimerForever, kRandomTimer, 100);
    runUntil(1000 + 500 * 300);
    ASSERT_GE(owner.firedAt.size(), 300u);
    Uint32 lowest = ~0u, highest = 0;
    for (Uint32 gap : gaps()) {
        lowest = std::min(lowest, gap);
        highest = std::max(highest, gap);
    }
    EXPECT_GE(lowest, 100u);
    EXPECT_LE(highest, 500u);
    EXPECT_GT(highest - lowest, 300u);  // they do vary
}

TEST_F(GameTimers, ARandomTimerWithItsEndsSwappedWaitsItsMaximum)
{
    gameState.realFrameRate = 1000;
    add(100, kTimerForever, kRandomTimer, 400);
    runUntil(1000 + 100 * 5);
    EXPECT_EQ(gaps(), (std::vector<Uint32>{100, 100, 100, 100, 100}));
}

// A random timer whose range starts at 0 may draw a delay of 0 ms; it goes
// on at the earliest time the clock and the frame rate allow, as long as it
// is not destroyed, however often it draws one.
TEST_F(GameTimers, ARandomTimerThatDrawsNoDelayGoesOn)
{
    gameState.realFrameRate = 1000;  // a floor of 1 ms
    for (const uint32_t maximum : {500u, 1u}) {
        SCOPED_TRACE(maximum);
        std::srand(5);
        owner.firedAt.clear();
        start = vekGetTicks();
        const VekTimerID id = add(maximum, kTimerForever, kRandomTimer, 0);
        const Uint32 span = 250 * 2000 + 100;
        runUntil(start + span);
        ASSERT_NE(findGameTimer(id), nullptr);
        ASSERT_FALSE(owner.firedAt.empty());
        EXPECT_GE(owner.firedAt.back(), start + span / 10 * 9);
        EXPECT_GE(owner.firedAt.size(), span / (maximum + 1) / 2);
        removeGameTimer(id);
    }
}

// A timer of 0 ms comes due at the earliest time the clock allows, then at
// the frame rate, and ends after its count.
TEST_F(GameTimers, ATimerOfNoTimeFiresAtOnceAndEndsAfterItsCount)
{
    const VekTimerID id = add(0, 3);
    runUntil(1000 + 1 + 33 * 2);
    EXPECT_EQ(gaps(), (std::vector<Uint32>{1, 33, 33}));
    EXPECT_EQ(owner.ended, std::vector<VekTimerID>{id});
    EXPECT_EQ(findGameTimer(id), nullptr);
}
