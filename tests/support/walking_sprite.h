// A sprite resource made in memory for actors that move and animate: its
// animation "walk" has four 8 x 8 frames of sizes only (no pixels).
#pragma once
#include "sprite/engine.h"
#include "sprite/sprite_action.h"
#include "sprite/sprite_frame.h"
#include "sprite/sprite_resource.h"
#include "sprite/vault.h"

namespace testdata {

// Adds the resource under that name to the engine's vault. The vault drops
// a name's resource with its last actor: add it again for new actors then.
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

}  // namespace testdata
