/*
 * Subtracts the accumulated pause time from a raw millisecond counter, with one mutex guarding the
 * state that pausing, resuming and reading share.
 */
#include "platform/clock.h"
#include <mutex>

namespace {

std::mutex clockLock;  // readers on other threads see a whole state
Uint32 (*raw)() = SDL_GetTicks;
bool paused = false;
Uint32 pausedAt = 0;
Uint32 pausedTotal = 0;  // wraps with the raw clock

}  // namespace

Uint32 vekGetTicks()
{
    std::lock_guard<std::mutex> hold(clockLock);
    return (paused ? pausedAt : raw()) - pausedTotal;
}

void pauseGameClock()
{
    {
        std::lock_guard<std::mutex> hold(clockLock);
        if (paused) return;
        paused = true;
        pausedAt = raw();
    }
    SDL_PauseAudio(1);
}

void resumeGameClock()
{
    {
        std::lock_guard<std::mutex> hold(clockLock);
        if (!paused) return;
        paused = false;
        // Paused at raw 1000 and resumed at 1500, this adds 500, so game time continues from where
        // it stood; unsigned subtraction stays right across a wrap.
        pausedTotal += raw() - pausedAt;
    }
    SDL_PauseAudio(0);
}

void setRawClock(Uint32 (*rawClock)())
{
    std::lock_guard<std::mutex> hold(clockLock);
    raw = rawClock ? rawClock : SDL_GetTicks;
}
