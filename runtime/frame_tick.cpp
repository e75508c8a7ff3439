/*
 * Paces and runs the game's frames. A thread raises frameDue once per interval while
 * frameTicksAllowed is set; FrameTick clears both flags and runs one frame through the steps of
 * frameCollaborators: messages and held keys, timing, actor frames and collisions, view, then
 * drawing.
 */
#include "runtime/frame_tick.h"

#include "core/wrapping.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "runtime/cursor.h"
#include "runtime/gamecontrol.h"
#include "runtime/program_frame_seam.h"

#include <SDL.h>
#include <SDL_thread.h>

std::atomic<uint8_t> frameTicksAllowed{0};
std::atomic<uint8_t> frameDue{0};
std::atomic<int32_t> frameInterval{30};
uint32_t lastTickTime = 0;
uint32_t lastFrameTime = 30;
int32_t realFrameRate = 0;
uint32_t frameCounter = 0;
uint32_t (*gameClock)() = vekGetTicks;

namespace {

constexpr uint16_t defaultFrameRate = 30;
constexpr int32_t shortestFrameInterval = 2;

SDL_Thread* tickThread = nullptr;
std::atomic<bool> tickThreadStopping{false};

}  // namespace

int32_t frameIntervalFor(uint16_t frameRate)
{
    // Whole milliseconds, rounded down: 30 gives 33, 0 falls back to the default 30, and 1000
    // gives 1, raised to 2.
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
    // Counts whole intervals: at 33 ms, 70 ms elapsed gives 2.0, while 20 ms gives 0 and so 0.9.
    const uint32_t intervals = elapsed / static_cast<uint32_t>(interval > 0 ? interval : 1);
    return intervals == 0 ? 0.9 : static_cast<double>(intervals);
}

int32_t cappedFrameRate(int32_t realRate, uint16_t frameRate)
{
    return frameRate != 0 && realRate > frameRate ? frameRate : realRate;
}

int32_t followViewCoordinate(int32_t v)
{
    // Rounds down to a multiple of 2048 after adding 64, so 1983 gives 0 and 1984 gives 2048.
    return wrappingAdd(v, 64) & ~0x7FF;
}

int frameTickThread(void*)
{
    setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
    while (!tickThreadStopping) {
        // A flag, not a count: ticks that pass before the frame runs merge into one.
        if (frameTicksAllowed) frameDue = 1;
        SDL_Delay(static_cast<Uint32>(frameInterval.load()));
    }
    return 0;
}

void startFrameTickThread()
{
    // Joins a running thread first, since overwriting tickThread would lose its handle; the stop
    // flag is then cleared, or the new thread would end at once.
    stopFrameTickThread();
    tickThreadStopping = false;
    tickThread = SDL_CreateThread(frameTickThread, nullptr);
}

void stopFrameTickThread()
{
    if (!tickThread) return;
    tickThreadStopping = true;
    SDL_WaitThread(tickThread, nullptr);
    tickThread = nullptr;
}

void GameControl::FrameTick()
{
    if (gamePaused) return;
    frameTicksAllowed = 0;
    frameDue = 0;

    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);

    FrameCollaborators& steps = frameCollaborators();
    steps.processActorMessages();
    steps.deleteParkedActors(false);
    steps.fireHeldKeysAll();

    const uint32_t now = gameClock();
    // Unsigned, so the difference holds across the clock's wrap: 5 minus 4294967290 gives 11.
    const uint32_t elapsed = now - lastTickTime;
    lastFrameTime = elapsed;
    realFrameRate = realFrameRateFor(elapsed, realFrameRate);
    motionFactor = motionFactorFor(motionCompensation, elapsed, frameInterval);
    if (gameMode) realFrameRate = cappedFrameRate(realFrameRate, frameRate);
    lastTickTime = now;

    steps.updateActorFrames();
    if (gameMode && steps.worldRootZoom() == 1.0) steps.processCollisions();

    int32_t viewX = 0, viewY = 0;
    if (gameMode && steps.viewPosition(viewX, viewY))
        steps.moveWorldRoot(wrappingNegate(followViewCoordinate(viewX)), wrappingNegate(followViewCoordinate(viewY)));

    steps.saveAnteriorPositions();
    if (!gameMode || showMouse) GameControl::DrawCursor(steps.hoveredCursor(), x, y);
    if (gameMode && firstFrameDone) {
        steps.updateRegions();
        steps.fireViewCreateEvent();
    }
    steps.drawFrame();
    steps.restoreLostSurfaces();

    ++frameCounter;
    mouseX = x;
    mouseY = y;
    // Set last, so regions and the view create event wait until one whole frame has been drawn.
    firstFrameDone = 1;
}
