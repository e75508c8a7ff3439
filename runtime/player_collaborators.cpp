#include "runtime/player_collaborators.h"
#include "runtime/gamecontrol.h"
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
