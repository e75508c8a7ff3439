// What the actor benchmarks stand on: SDL on its dummy drivers, the sprite
// engine on a 640 x 480 screen, the game controller, and the frame's actor
// steps with the world root; nothing is drawn. The walking sprite of the
// actor benchmarks comes from the test data (tests/support/walking_sprite.h).
#pragma once
#include <SDL.h>
#include <cstdlib>
#include "runtime/game/gamecontrol.h"
#include "runtime/game/program_frame_steps.h"
#include "sprite/engine.h"
#include "tests/support/walking_sprite.h"

namespace bench {

// Null when SDL does not start.
inline GameControl* startActorWorld(FrameSteps& steps)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    new KrSpriteEngine(SDL_SetVideoMode(640, 480, 32, 0));  // stores itself in krEngine
    GameControl* game = new GameControl();
    gameServices().frameSteps = &steps;
    steps.createAxis();
    return game;
}

}  // namespace bench
