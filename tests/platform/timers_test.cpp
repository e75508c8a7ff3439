// The main-thread timer list, on a game clock the test moves by hand.
#include "platform/clock.h"
#include "platform/timers.h"
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

Uint32 rawNow = 0;
Uint32 fakeRaw()
{
    return rawNow;
}

// Each timer's parameter: what its callback does when it fires.
struct Probe {
    int fired = 0;
    // Left empty, the interval stays as it is.
    std::function<Uint32(Uint32)> answer;
};

// The return value is the timer's next interval, and 0 ends the timer. param points at a Probe
// local to the test body, so no check may run between the end of that body and the removal in
// TearDown.
Uint32 fireProbe(Uint32 interval, void* param)
{
    auto* probe = static_cast<Probe*>(param);
    ++probe->fired;
    return probe->answer ? probe->answer(interval) : interval;
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        rawNow = 10000;
        setRawClock(fakeRaw);
    }
    void TearDown() override
    {
        // The list outlives the fixture, so what is left in it goes here; an id whose timer
        // already ended is simply not found.
        for (VekTimerID id : ids) vekRemoveTimer(id);
        resumeGameClock();
        setRawClock(nullptr);
    }
    VekTimerID add(Uint32 interval, Probe& probe)
    {
        ids.push_back(vekAddTimer(interval, fireProbe, &probe));
        return ids.back();
    }
    // The offset counts from the start at 10000, not from the last call.
    static void runAt(Uint32 offset)
    {
        rawNow = 10000 + offset;
        vekRunDueTimers();
    }
    std::vector<VekTimerID> ids;
};

}  // namespace

TEST_F(Timers, TheAnswerSetsTheNextInterval)
{
    Probe keeps, ends, changes;
    ends.answer = [](Uint32) { return 0u; };
    changes.answer = [](Uint32) { return 300u; };
    add(100, keeps);
    VekTimerID ending = add(100, ends);
    add(100, changes);
    runAt(99);
    EXPECT_EQ(keeps.fired + ends.fired + changes.fired, 0);
    rawNow = 10100;
    EXPECT_TRUE(vekRunDueTimers());
    EXPECT_FALSE(vekRemoveTimer(ending));  // answered 0: gone
    runAt(200);
    runAt(300);
    runAt(400);
    EXPECT_EQ(keeps.fired, 4);
    EXPECT_EQ(ends.fired, 1);
    EXPECT_EQ(changes.fired, 2);  // at 100 and 400
    rawNow = 10401;
    EXPECT_FALSE(vekRunDueTimers());
}

// The next firing counts from the check that ran the callback.
TEST_F(Timers, IntervalsCountFromTheCheckAndZeroIsNeverDue)
{
    Probe p, never;
    add(100, p);
    add(0, never);
    // Due at 100 but checked at 150, the timer fires once and is next due at 150 + 100 = 250, not
    // at 200.
    runAt(150);
    runAt(249);
    EXPECT_EQ(p.fired, 1);
    runAt(250);
    EXPECT_EQ(p.fired, 2);
    EXPECT_EQ(never.fired, 0);
}

TEST_F(Timers, ACallbackThatChangesTheListEndsTheWalk)
{
    Probe first, second, remover;
    VekTimerID firstId = add(10, first);
    add(10, second);
    remover.answer = [&](Uint32 interval) {
        vekRemoveTimer(firstId);
        return interval;
    };
    add(10, remover);  // newest: walked first
    // remover changes the list, so this check stops before it gets to second, which stays due and
    // fires at the next check.
    runAt(10);
    EXPECT_EQ(remover.fired, 1);
    EXPECT_EQ(second.fired, 0);
    vekRunDueTimers();
    EXPECT_EQ(second.fired, 1);
    EXPECT_EQ(first.fired, 0);
}

// A timer that removes itself and starts another: the new one may sit at
// the old one's address, yet keeps its own interval.
TEST_F(Timers, ANewTimerIsNeverTakenForAFreedOne)
{
    Probe replaced, successor;
    VekTimerID self = 0;
    replaced.answer = [&](Uint32) {
        vekRemoveTimer(self);
        add(500, successor);
        // This interval belongs to the removed timer. Were it given to the successor, that one
        // would fire at 150 instead of 100 + 500 = 600.
        return 50u;
    };
    self = add(100, replaced);
    runAt(100);
    runAt(150);
    runAt(599);
    EXPECT_EQ(successor.fired, 0);
    runAt(600);
    EXPECT_EQ(successor.fired, 1);
    EXPECT_EQ(replaced.fired, 1);
}

// Answering 0 ends a timer even when its callback started another one.
TEST_F(Timers, AnsweringZeroAfterAddingStillEndsTheTimer)
{
    Probe ending, started;
    ending.answer = [&](Uint32) {
        add(1000, started);
        return 0u;
    };
    VekTimerID id = add(100, ending);
    runAt(100);
    EXPECT_FALSE(vekRemoveTimer(id));
    runAt(200);
    EXPECT_EQ(ending.fired, 1);
}

TEST_F(Timers, NoneRunWhileTheClockIsPaused)
{
    Probe p;
    Uint32 caller = SDL_ThreadID();
    Uint32 ranOn = 0;
    p.answer = [&](Uint32 interval) {
        ranOn = SDL_ThreadID();
        return interval;
    };
    add(100, p);
    runAt(50);
    // 50 of the 100 ms have passed when the clock stops. It goes on at 5000, so the rest runs out
    // at 5050.
    pauseGameClock();
    runAt(5000);
    EXPECT_EQ(p.fired, 0);
    resumeGameClock();
    runAt(5049);
    EXPECT_EQ(p.fired, 0);
    runAt(5050);
    EXPECT_EQ(p.fired, 1);
    EXPECT_EQ(ranOn, caller);
}

TEST_F(Timers, DueTestSurvivesTheClockWrapping)
{
    rawNow = 0xFFFFFFF0u;
    Probe p;
    ids.push_back(vekAddTimer(100, fireProbe, &p));
    // 0xFFFFFFF0 + 99 wraps to 0x53. The unsigned difference from the start is still 99, and 100
    // after one more step, which is when the timer is due.
    rawNow += 99;
    vekRunDueTimers();
    EXPECT_EQ(p.fired, 0);
    rawNow += 1;
    vekRunDueTimers();
    EXPECT_EQ(p.fired, 1);
}
