#include "recording_frame_steps.h"
#include "runtime/game/frame_tick.h"
#include "runtime/world/world_services.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <SDL.h>

namespace {

struct TimingCase {
    bool compensation;
    uint32_t elapsed;
    int32_t interval;
    double factor;
};

TEST(FrameTiming, MotionFactor)
{
    const TimingCase cases[] = {
        {true, 25, 33, 0.9},  {true, 33, 33, 1.0}, {true, 70, 33, 2.0},
        {false, 70, 33, 1.0}, {false, 0, 33, 1.0}, {true, 5, 0, 5.0},  // no division by a zero interval
    };
    for (const TimingCase& c : cases)
        EXPECT_DOUBLE_EQ(motionFactorFor(c.compensation, c.elapsed, c.interval), c.factor)
            << c.elapsed << " ms at " << c.interval << " ms, compensation " << c.compensation;
}

TEST(FrameTiming, RealFrameRateAndItsCap)
{
    EXPECT_EQ(realFrameRateFor(16, 0), 62);
    EXPECT_EQ(realFrameRateFor(3, 0), 333);
    EXPECT_EQ(realFrameRateFor(0, 42), 42) << "two ticks in one millisecond keep the previous rate";
    EXPECT_EQ(cappedFrameRate(40, 30), 30);
    EXPECT_EQ(cappedFrameRate(20, 30), 20);
    EXPECT_EQ(cappedFrameRate(40, 0), 40);
}

TEST(FrameTiming, FrameInterval)
{
    EXPECT_EQ(frameIntervalFor(30), 33);
    EXPECT_EQ(frameIntervalFor(333), 3);
    EXPECT_EQ(frameIntervalFor(334), 2);
    EXPECT_EQ(frameIntervalFor(1000), 2);
    EXPECT_EQ(frameIntervalFor(0), 33) << "a frame rate of 0 counts as the default";
}

// The thread wakes at `now`, at or after the deadline it waited for.
TEST(FrameTiming, NextDeadline)
{
    const struct {
        const char* what;
        uint32_t deadline, now;
        int32_t interval;
        uint32_t next;
    } cases[] = {
        {"on time", 1000, 1000, 33, 1033},
        {"late by less than an interval: the lateness is not carried on", 1000, 1020, 33, 1033},
        {"late by exactly an interval: the next tick is due at once", 1000, 1033, 33, 1033},
        {"late by more: from now, not a burst of ticks", 1000, 1040, 33, 1073},
        {"the rate changed: the new interval counts", 1000, 1005, 8, 1008},
        {"the clock wraps", 0xFFFFFFF0u, 0xFFFFFFF5u, 33, 0x11},
        {"late across the wrap", 0xFFFFFFF0u, 0x20, 33, 0x41},
    };
    for (const auto& c : cases) EXPECT_EQ(nextFrameDeadline(c.deadline, c.now, c.interval), c.next) << c.what;
}

TEST(FrameTiming, FollowViewRoundsToWholePixels)
{
    EXPECT_EQ(followViewCoordinate(3 * 2048 + 1000), 3 * 2048);
    EXPECT_EQ(followViewCoordinate(3 * 2048 + 1984), 4 * 2048);
    EXPECT_EQ(followViewCoordinate(-100), -2048);
}

uint32_t fakeNow = 0;
uint32_t fakeClock()
{
    return fakeNow;
}

// A clock for the tick thread that stands still and counts its readings.
std::atomic<int> tickClockReadings{0};
uint32_t stillTickClock()
{
    ++tickClockReadings;
    return 5000;
}

constexpr int32_t anHour = 3600 * 1000;

// A clock for the tick thread that the test moves, and counts its readings.
std::atomic<uint32_t> movedTickNow{0};
uint32_t movedTickClock()
{
    ++tickClockReadings;
    return movedTickNow;
}

std::atomic<int> watchCalls{0};
void countWatchCall()
{
    ++watchCalls;
}

class FrameTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        steps.put(gameServices().frameSteps, &parts);
        clock.put(worldServices().gameClock, fakeClock);
        frameInterval = 33;
    }
    void TearDown() override
    {
        stopFrameTickThread();
        tickClock.restore();
        setFrameTickWatch(nullptr);
        steps.restore();
        clock.restore();
        gameControl = nullptr;
    }
    bool tick()
    {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        return game.HandleEvent(event);
    }

    RecordingFrameSteps parts;
    GameControl game;
    StandIn<FrameSteps*> steps;
    StandIn<uint32_t (*)()> clock, tickClock;
};

TEST_F(FrameTickTest, StepsRunInOrder)
{
    gameState.gameMode = 1;
    gameState.firstFrameDone = 1;
    parts.hasView = true;
    frameTicksAllowed = 0;
    frameDue = 1;

    EXPECT_TRUE(tick());
    const std::vector<std::string> expected = {
        "processActorMessages",  "deleteParkedActors", "fireHeldKeysAll",
        "updateActorFrames",     "processCollisions",  "moveWorldRoot",
        "saveAnteriorPositions", "hoveredCursor",      "updateRegions",
        "fireViewCreateEvent",   "drawFrame",          "restoreLostSurfaces",
        "walkTreeIfNeeded",
    };
    EXPECT_EQ(parts.steps, expected);
    EXPECT_EQ(frameDue, 0);
    EXPECT_EQ(frameTicksAllowed, 1) << "the end of the event allows the next tick";
}

TEST_F(FrameTickTest, OutsideGameModeOnlyTheCommonSteps)
{
    parts.hasView = true;
    EXPECT_TRUE(tick());
    const std::vector<std::string> expected = {
        "processActorMessages",  "deleteParkedActors", "fireHeldKeysAll", "updateActorFrames",
        "saveAnteriorPositions", "hoveredCursor",      "drawFrame",       "restoreLostSurfaces",
    };
    EXPECT_EQ(parts.steps, expected);
    EXPECT_EQ(gameState.firstFrameDone, 1);
}

TEST_F(FrameTickTest, ConditionsOfCollisionsCursorAndView)
{
    gameState.gameMode = 1;
    game.showMouse = 0;
    parts.zoom = 0.5;
    parts.hasView = true;
    parts.viewX = 3 * 2048 + 1000;
    parts.viewY = -100;
    tick();
    const auto has = [&](const char* step) {
        return std::find(parts.steps.begin(), parts.steps.end(), step) != parts.steps.end();
    };
    EXPECT_FALSE(has("processCollisions")) << "collisions only at zoom 1";
    EXPECT_FALSE(has("hoveredCursor")) << "the game hides the mouse";
    EXPECT_FALSE(has("updateRegions")) << "regions only after the first frame";
    EXPECT_EQ(parts.rootX, -3 * 2048);
    EXPECT_EQ(parts.rootY, 2048);
}

// A view at the ends of the int range: rounding and negating wrap around
// as the positions do.
TEST_F(FrameTickTest, TheViewAtTheEndsOfTheRangeWrapsTheWorldRoot)
{
    gameState.gameMode = 1;
    parts.hasView = true;
    const struct {
        int32_t view, root;
    } cases[] = {
        {INT32_MIN, INT32_MIN},                // rounds to itself, whose negation wraps to itself
        {INT32_MIN + 1984, INT32_MAX - 2047},  // rounds up to the next pixel
        {INT32_MAX - 63, INT32_MIN},           // rounding up wraps to INT32_MIN
        {INT32_MAX, INT32_MIN},
        {INT32_MAX - 64, -(INT32_MAX - 2047)},  // the last whole pixel below the end
        {-1, 0},
    };
    for (const auto& c : cases) {
        parts.viewX = c.view;
        parts.viewY = c.view;
        tick();
        EXPECT_EQ(parts.rootX, c.root) << c.view;
        EXPECT_EQ(parts.rootY, c.root) << c.view;
    }
}

TEST_F(FrameTickTest, APausedGameOnlyEndsTheEvent)
{
    gameState.gameMode = 1;
    gameState.gamePaused = 1;
    frameDue = 1;
    frameTicksAllowed = 0;
    tick();
    EXPECT_EQ(parts.steps, std::vector<std::string>{"walkTreeIfNeeded"});
    EXPECT_EQ(frameDue, 1) << "a paused game leaves the tick due";
    frameDue = 0;
}

TEST_F(FrameTickTest, TimingOfEachFrame)
{
    gameState.gameMode = 1;
    gameState.motionCompensation = 1;
    lastTickTime = 1000;
    fakeNow = 1025;
    tick();
    EXPECT_EQ(lastFrameTime, 25u);
    EXPECT_DOUBLE_EQ(gameState.motionFactor, 0.9);
    EXPECT_EQ(gameState.realFrameRate, 30) << "40 frames per second capped at the game's 30";
    EXPECT_EQ(lastTickTime, 1025u);

    tick();  // the same millisecond
    EXPECT_EQ(gameState.realFrameRate, 30);
    EXPECT_DOUBLE_EQ(gameState.motionFactor, 0.9);

    fakeNow = 1095;
    tick();
    EXPECT_DOUBLE_EQ(gameState.motionFactor, 2.0);
    EXPECT_EQ(gameState.realFrameRate, 14);
}

// The real tick thread at a 2 ms interval under frames that each take 20 ms
// of the game clock. Each frame also lasts 20 ms of real time, so that the
// thread goes round several times while ticks are not allowed; however
// many rounds it gets, no tick may queue up behind a frame.
TEST_F(FrameTickTest, ASlowFrameLowersTheRateInsteadOfQueueingTicks)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    frameInterval = 2;
    fakeNow = 1000;
    lastTickTime = 980;
    parts.onDraw = [] {
        fakeNow += 20;
        SDL_Delay(20);
    };
    afterLoadSetup();
    startFrameTickThread();

    std::vector<uint32_t> frameTimes;
    std::vector<int32_t> rates;
    while (frameTimes.size() < 10) {
        SDL_Event event;
        ASSERT_TRUE(waitEventOrTick(event));
        const bool frame = event.type == SDL_USEREVENT;
        game.HandleEvent(event);
        if (frame) frameTimes.push_back(lastFrameTime), rates.push_back(gameState.realFrameRate);
    }
    stopFrameTickThread();
    SDL_Event waiting;
    const int queuedTicks = SDL_PeepEvents(&waiting, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT));
    SDL_Quit();
    EXPECT_EQ(frameTimes, std::vector<uint32_t>(10, 20u)) << "every frame measured its 20 ms";
    EXPECT_EQ(rates, std::vector<int32_t>(10, 50)) << "50 frames per second, never one per 2 ms interval";
    EXPECT_EQ(queuedTicks, 0) << "a tick is a flag, not a queue of events";
}

// The thread's first deadline passes while the game still loads, so that
// tick is not raised; the end of loading brings the first tick at once,
// not an interval later.
TEST_F(FrameTickTest, TheFirstTickFollowsTheEndOfLoading)
{
    gameState.packedGame = 1;
    frameInterval = anHour;
    frameTicksAllowed = 0;
    frameDue = 0;
    tickClockReadings = 0;
    tickClock.put(gameServices().frameTickClock, stillTickClock);
    startFrameTickThread();
    // Read at the start, at the first deadline and once more before the wait.
    ASSERT_TRUE(testdata::eventually([] { return tickClockReadings >= 3; }));
    EXPECT_EQ(frameDue, 0) << "no tick before ticks are allowed";
    afterLoadSetup();
    EXPECT_TRUE(testdata::eventually([] { return frameDue == 1; }));
}

// A stop ends the thread's wait for a deadline an hour away.
TEST_F(FrameTickTest, StoppingWakesTheThread)
{
    frameInterval = anHour;
    frameTicksAllowed = 1;
    frameDue = 0;
    startFrameTickThread();
    ASSERT_TRUE(testdata::eventually([] { return frameDue == 1; })) << "the first tick is due at the start";
    stopFrameTickThread();  // returns, although the next deadline is an hour away
    frameDue = 0;
    startFrameTickThread();  // and a new thread starts its own deadlines
    EXPECT_TRUE(testdata::eventually([] { return frameDue == 1; }));
}

// The watch keeps its period on the tick clock, although frames are an hour
// apart and not even allowed.
TEST_F(FrameTickTest, TheWatchIsCalledEveryPeriodWhateverTheFrames)
{
    frameInterval = anHour;
    frameTicksAllowed = 0;
    frameDue = 0;
    movedTickNow = 1000;
    watchCalls = 0;
    tickClock.put(gameServices().frameTickClock, movedTickClock);
    setFrameTickWatch(countWatchCall);
    // The thread wakes at least once a period of real time to look at its
    // clock; two more readings are a whole round with the time set before.
    const auto lookedAgain = [] {
        const int seen = tickClockReadings;
        return testdata::eventually([seen] { return tickClockReadings >= seen + 2; });
    };
    startFrameTickThread();
    ASSERT_TRUE(lookedAgain()) << "the thread takes its start time";
    movedTickNow = 1000 + frameTickWatchPeriod - 1;
    ASSERT_TRUE(lookedAgain());
    EXPECT_EQ(watchCalls, 0) << "called before its period";
    movedTickNow = 1000 + frameTickWatchPeriod;
    ASSERT_TRUE(testdata::eventually([] { return watchCalls == 1; }));
    ASSERT_TRUE(lookedAgain());
    EXPECT_EQ(watchCalls, 1) << "called twice in one period";
    movedTickNow = 1000 + 2 * frameTickWatchPeriod;
    EXPECT_TRUE(testdata::eventually([] { return watchCalls == 2; }));
    EXPECT_EQ(frameDue, 0);
}

}  // namespace
