// The frame tick: the thread that says when a frame is due, and the timing
// values each frame measures (the rate reached and the frame count lie in
// gameState, with the game clock).
#pragma once
#include "runtime/data/game_state.h"
#include <atomic>
#include <cstdint>

// Raised by the frame-tick thread only while frame ticks are allowed; the
// frame clears both at its start and the end of every handled event allows
// ticks again, so at most one tick ever waits.
extern std::atomic<uint8_t> frameTicksAllowed;
extern std::atomic<uint8_t> frameDue;

// Milliseconds between frame ticks, read anew by the thread on every round.
extern std::atomic<int32_t> frameInterval;
extern uint32_t lastTickTime;   // game clock at the last frame tick
extern uint32_t lastFrameTime;  // ms between the last two frame ticks

// The interval of a game's frame rate: 1000 / rate, at least 2 ms. A rate of
// 0 counts as the default 30 frames per second.
int32_t frameIntervalFor(uint16_t frameRate);
// 1000 / elapsed, truncated; two ticks within one millisecond keep the
// previous rate.
int32_t realFrameRateFor(uint32_t elapsed, int32_t previousRate);
// With compensation, the whole number of intervals that elapsed, 0.9 when
// none did; without it 1.0.
double motionFactorFor(bool compensation, uint32_t elapsed, int32_t interval);
// The real rate, never above the game's own (a rate of 0 sets no cap).
int32_t cappedFrameRate(int32_t realRate, uint16_t frameRate);
// A view coordinate in fixed point brought to a whole pixel.
int32_t followViewCoordinate(int32_t v);

// Milliseconds that only ever go forward (not the pausable game clock): the
// clock the frame-tick thread keeps its deadlines on
// (gameServices().frameTickClock) unless a test puts another in its place.
uint32_t steadyMilliseconds();
// The deadline that follows a tick due at `deadline` when the thread is at
// `now` (at or after it): one interval on, so the rate holds however late
// each wake-up comes; from `now` when the deadline had passed by more than
// an interval, so a late thread ticks once instead of catching up in a
// burst. Times wrap as the clock does.
uint32_t nextFrameDeadline(uint32_t deadline, uint32_t now, int32_t interval);

// A call the frame-tick thread makes every frameTickWatchPeriod ms of its
// clock while it runs, whatever the frame interval and whether ticks are
// allowed, for a part that needs a steady wake-up off the main thread. It
// runs on the tick thread and must return at once; null: none.
constexpr int32_t frameTickWatchPeriod = 100;
void setFrameTickWatch(void (*watch)());

// The thread function: raises frameDue at every deadline while ticks are
// allowed, and calls the watch every frameTickWatchPeriod.
int frameTickThread(void*);
// Starts a new frame-tick thread, ending the one running.
void startFrameTickThread();
// Ends the frame-tick thread, if one runs, and waits for it; its wait ends
// at once.
void stopFrameTickThread();
// Allows frame ticks once the game is loaded; the first tick is due at
// once, and the following ones an interval apart from it.
void allowFirstFrameTick();
