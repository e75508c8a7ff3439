#include "runtime/player_collaborators.h"
#include "runtime/actor_kinds.h"
#include "runtime/actor_registry.h"
#include "runtime/gamecontrol.h"
#include "runtime/region.h"
#include "sprite/engine.h"

void PlayerCollaborators::createSpriteEngine(SDL_Surface* screen)
{
    new KrSpriteEngine(screen); // stores itself in krEngine
}

bool PlayerCollaborators::loadGame(const std::string& fileName)
{
    return gameControl->LoadGame(fileName);
}

bool PlayerCollaborators::setGameMode(bool on)
{
    return !gameControl || gameControl->SetGameMode(on);
}

void PlayerCollaborators::deleteSpriteEngine()
{
    // The actors' nodes live in the engine's tree: they go first.
    ActorRegistry& actors = actorRegistry();
    actors.DeleteParkedActors(true);
    actors.DeleteActors(true);
    RegionLoad::DeleteAll(); // neither alive nor defined: the line above leaves them
    for (const ActorRef& ref : actors.Snapshot())
        if (Actor* actor = ref.get(); actor && actor != worldRootActor() &&
                                      (!actors.worldRoot || actor != actors.worldRoot->EventsCanvas()))
            delete actor;
    delete actors.worldRoot;
    delete krEngine;
}

void PlayerCollaborators::drawFrame()
{
    if (krEngine) krEngine->Draw();
}

void PlayerCollaborators::restoreLostSurfaces()
{
    if (gameControl) gameControl->RestoreLostSurfaces();
}
