/*
 * Paces the game's frames with a background thread and carries out the work of one frame. The
 * thread sleeps until its deadline and raises frameDue; FrameTick lowers the flags, measures the
 * game-clock time since the previous frame and turns it into a rate and a motion factor before the
 * actors are updated. Stop and restart requests pass to the thread under tickLock, while the flags
 * and the interval are atomics shared without it.
 */
#include "runtime/game/frame_tick.h"

#include "core/check.h"
#include "core/wrapping.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "runtime/world/cursor.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/world/world_services.h"

#include <SDL.h>
#include <SDL_thread.h>
#include <chrono>
#include <condition_variable>
#include <mutex>

std::atomic<uint8_t> frameTicksAllowed{0};
std::atomic<uint8_t> frameDue{0};
std::atomic<int32_t> frameInterval{30};
uint32_t lastTickTime = 0;
uint32_t lastFrameTime = 30;

namespace {

constexpr uint16_t defaultFrameRate = 30;
constexpr int32_t shortestFrameInterval = 2;

SDL_Thread* tickThread = nullptr;
// The thread waits on tickWake under tickLock; stopping it and restarting
// its deadlines are told the same way, so either ends its wait at once.
std::mutex tickLock;
// Never destroyed: the process may exit (or a forked child may) while the
// thread waits on it, and destroying it then would wait for that waiter.
std::condition_variable& tickWake = *new std::condition_variable;
bool tickThreadStopping = false;  // under tickLock
bool restartDeadlines = false;    // under tickLock: the next tick is due now
std::atomic<void (*)()> tickWatch{nullptr};

}  // namespace

uint32_t steadyMilliseconds()
{
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days, so compare two times by their difference,
    // never directly.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t frameIntervalFor(uint16_t frameRate)
{
    // A rate of 60 gives 16 ms; 1000 gives 1 ms, which is raised to 2.
    const int32_t interval = 1000 / (frameRate ? frameRate : defaultFrameRate);
    return interval < shortestFrameInterval ? shortestFrameInterval : interval;
}

int32_t realFrameRateFor(uint32_t elapsed, int32_t previousRate)
{
    if (elapsed == 0) return previousRate;
    return static_cast<int32_t>(1000.0 / elapsed);
}

double motionFactorFor(bool compensation, uint32_t elapsed, int32_t interval)
{
    if (!compensation) return 1.0;
    // With an interval of 33 ms, 70 ms elapsed give a factor of 2 and 20 ms give 0.9. An interval
    // of 0 or less counts as 1, which avoids a division by zero.
    const uint32_t intervals = elapsed / static_cast<uint32_t>(interval > 0 ? interval : 1);
    return intervals == 0 ? 0.9 : static_cast<double>(intervals);
}

int32_t cappedFrameRate(int32_t realRate, uint16_t frameRate)
{
    return frameRate != 0 && realRate > frameRate ? frameRate : realRate;
}

int32_t followViewCoordinate(int32_t v)
{
    // Clears the low 11 bits, rounding down except within 64 of the next multiple of 2048: 1983
    // becomes 0, 1984 becomes 2048.
    return wrappingAdd(v, 64) & ~0x7FF;
}

uint32_t nextFrameDeadline(uint32_t deadline, uint32_t now, int32_t interval)
{
    const uint32_t step = static_cast<uint32_t>(interval > 0 ? interval : 1);
    // For a deadline of 100 and a step of 33, now = 110 gives 133, but now = 140 gives 173.
    return now - deadline > step ? now + step : deadline + step;
}

void setFrameTickWatch(void (*watch)())
{
    tickWatch = watch;
}

int frameTickThread(void*)
{
    setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
    // Held for the whole loop except inside wait_for, so the watch runs under it and must not call
    // functions that take tickLock.
    std::unique_lock<std::mutex> hold(tickLock);
    uint32_t deadline = gameServices().frameTickClock();
    uint32_t watchDeadline = deadline + frameTickWatchPeriod;
    while (!tickThreadStopping) {
        const uint32_t now = gameServices().frameTickClock();
        if (restartDeadlines) {
            restartDeadlines = false;
            deadline = now;
        }
        if (static_cast<int32_t>(watchDeadline - now) <= 0) {
            // Copied once, so a concurrent setFrameTickWatch cannot make the pointer null between
            // test and call.
            if (void (*watch)() = tickWatch) watch();
            watchDeadline = now + frameTickWatchPeriod;
        }
        const int32_t untilDeadline = static_cast<int32_t>(deadline - now);
        if (untilDeadline > 0) {
            // Woken early by a stop, a restart, the watch or spuriously: the
            // loop looks again.
            const int32_t untilWatch = static_cast<int32_t>(watchDeadline - now);
            tickWake.wait_for(hold, std::chrono::milliseconds(untilDeadline < untilWatch ? untilDeadline : untilWatch));
            continue;
        }
        // While ticks are not allowed the tick is dropped, not kept for later; the deadline still
        // moves on.
        if (frameTicksAllowed) frameDue = 1;
        deadline = nextFrameDeadline(deadline, now, frameInterval);  // the interval read anew each round
    }
    return 0;
}

void startFrameTickThread()
{
    // The old thread must be joined before its stop flag is cleared, or it could miss the stop and
    // run on.
    stopFrameTickThread();
    {
        std::lock_guard<std::mutex> hold(tickLock);
        tickThreadStopping = false;
        restartDeadlines = false;  // a new thread starts its deadlines from now anyway
    }
    tickThread = SDL_CreateThread(frameTickThread, nullptr);
}

void stopFrameTickThread()
{
    if (!tickThread) return;
    {
        std::lock_guard<std::mutex> hold(tickLock);
        tickThreadStopping = true;
    }
    tickWake.notify_all();
    // The lock is released by now, because the thread must retake it to leave its wait.
    SDL_WaitThread(tickThread, nullptr);
    tickThread = nullptr;
}

void allowFirstFrameTick()
{
    // Set before the restart, so the immediate tick is not dropped.
    frameTicksAllowed = 1;
    {
        std::lock_guard<std::mutex> hold(tickLock);
        restartDeadlines = true;
    }
    tickWake.notify_all();
}

void GameControl::FrameTick()
{
    if (gameState.gamePaused) return;
    // Lowered before frameDue, so a thread that tests it from here on cannot raise frameDue again.
    frameTicksAllowed = 0;
    frameDue = 0;

    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);

    FrameSteps& steps = *gameServices().frameSteps;
    steps.processActorMessages();
    steps.deleteParkedActors(false);
    steps.fireHeldKeysAll();

    const uint32_t now = worldServices().gameClock();
    const uint32_t elapsed = now - lastTickTime;
    lastFrameTime = elapsed;
    gameState.realFrameRate = realFrameRateFor(elapsed, gameState.realFrameRate);
    gameState.motionFactor = motionFactorFor(gameState.motionCompensation, elapsed, frameInterval);
    // Capped after the motion factor, which depends on elapsed time and not on this rate.
    if (gameState.gameMode) gameState.realFrameRate = cappedFrameRate(gameState.realFrameRate, gameState.frameRate);
    lastTickTime = now;

    steps.updateActorFrames();
#if VEK_CHECKS
    // The full walk of the registry's invariants, on every 32nd frame.
    if (gameState.frameCounter % 32 == 0) actorRegistry().CheckInvariants();
#endif
    if (gameState.gameMode && steps.worldRootZoom() == 1.0) steps.processCollisions();

    int32_t viewX = 0, viewY = 0;
    if (gameState.gameMode && steps.viewPosition(viewX, viewY))
        steps.moveWorldRoot(wrappingNegate(followViewCoordinate(viewX)), wrappingNegate(followViewCoordinate(viewY)));

    steps.saveAnteriorPositions();
    if (!gameState.gameMode || showMouse) drawCursor(steps.hoveredCursor(), x, y);
    // firstFrameDone is set at the end of a frame, so these steps start with the second one.
    if (gameState.gameMode && gameState.firstFrameDone) {
        steps.updateRegions();
        steps.fireViewCreateEvent();
    }
    steps.drawFrame();
    steps.restoreLostSurfaces();

    ++gameState.frameCounter;
    // Stored last: during the steps above, gameState still holds the previous frame's mouse
    // position.
    gameState.mouseX = x;
    gameState.mouseY = y;
    gameState.firstFrameDone = 1;
}
