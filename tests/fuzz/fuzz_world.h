// The world a fuzz target's actors live in, made once per process: SDL on
// its dummy drivers, a 64 x 48 sprite engine, the game controller and the
// world root. clearFuzzActors leaves it as it was for the next input.
#pragma once
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/gamecontrol.h"
#include "sprite/engine.h"
#include <cstdlib>

inline void startFuzzWorld()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    new KrSpriteEngine(SDL_SetVideoMode(64, 48, 32, 0));  // stores itself in krEngine
    new GameControl();
    new Axis();  // stores itself as the world root
}

inline void clearFuzzActors()
{
    ActorRegistry& registry = actorRegistry();
    registry.DeleteParkedActors(true);
    registry.DeleteActors(true);
    registry.ResetCloneCounters();
    registry.rootDepthCounter = 0;
    SDL_ClearError();
}
