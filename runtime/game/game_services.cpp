/*
 * Binds the one global service table to the real frame steps, clock, timers, SDL calls and retrace
 * wait, in the struct's member order.
 */
#include "runtime/game/game_services.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/program_frame_steps.h"

namespace {

FrameSteps realSteps;

}  // namespace

GameServices theGameServices{&realSteps,       steadyMilliseconds, vekRunDueTimers,       SDL_InitSubSystem,
                             SDL_SetVideoMode, SDL_Linked_Version, waitForVerticalRetrace};
