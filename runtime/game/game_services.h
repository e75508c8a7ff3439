// What the game layer reaches outside itself, one member per service, each
// with the real one as its default: the steps of the program frame and the
// calls into SDL and the platform that a test or a bench replaces to drive
// the frame (a refused video mode, a clock that stands still, a count of
// retrace waits). They go through StandIn (core/stand_in.h).
#pragma once
#include "core/stand_in.h"
#include <SDL.h>
#include <cstdint>

class FrameSteps;

struct GameServices {
    // The steps the program frame and the frame tick take (program_frame_steps.h).
    // A recording shows the order the frame tick and the memory purge must
    // keep (tests/runtime/recording_frame_steps.h), a stand-in loader drives
    // the exit codes, and the benchmarks time the actor, collision and
    // drawing steps.
    FrameSteps* frameSteps;
    // The clock the frame-tick thread keeps its deadlines on: milliseconds
    // that only ever go forward (not the pausable game clock).
    uint32_t (*frameTickClock)();
    // Runs the game timers that are due on the main thread; true when one
    // ran (vekRunDueTimers).
    bool (*runDueTimers)();
    // The calls start-up makes into SDL, which the exit code and loader
    // tests make fail.
    int (*sdlInitSubSystem)(Uint32 flags);
    SDL_Surface* (*setVideoMode)(int width, int height, int bitsPerPixel, Uint32 flags);
    const SDL_version* (*linkedSdlVersion)();
    // The platform's wait for the vertical retrace, which the engine's draw
    // makes in game mode; the program frame test counts the calls and the
    // game bench skips them.
    int (*verticalRetraceWait)();
};

extern GameServices theGameServices;
inline GameServices& gameServices()
{
    return theGameServices;
}
