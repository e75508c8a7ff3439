// What the actor benchmarks stand on: SDL on its dummy drivers, the sprite
// engine on a 640 x 480 screen, the game controller, and the frame's actor
// steps with the world root; nothing is drawn.
#pragma once
#include <SDL.h>
#include <cstdlib>
#include "runtime/gamecontrol.h"
#include "runtime/program_frame_seam.h"
#include "sprite/engine.h"
#include "sprite/sprite_action.h"
#include "sprite/sprite_frame.h"
#include "sprite/sprite_resource.h"
#include "sprite/vault.h"

namespace bench {

// Null when SDL does not start.
inline GameControl* startActorWorld(FrameCollaborators& steps)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    new KrSpriteEngine(SDL_SetVideoMode(640, 480, 32, 0));  // stores itself in krEngine
    GameControl* game = new GameControl();
    setFrameCollaborators(&steps);
    steps.createAxis();
    return game;
}

// A sprite resource of that name with a walk of four 8 x 8 frames (sizes
// only) in the vault.
inline void addWalkingSprite(const char* name)
{
    KrSpriteResource* resource = KrSpriteResource::CreateInMemory(name);
    KrAction* walk = KrAction::CreateInMemory("walk", "", 1, 1, 0, 0, 30);
    for (int i = 0; i < 4; ++i) {
        KrFrame* f = new KrFrame;
        f->width = f->height = 8;
        walk->AddFrame(f);
    }
    resource->AddAction(walk);
    krEngine->Vault()->AddResource(resource);
}

}  // namespace bench
