#include "runtime/gamecontrol.h"

#include "runtime/frame_collaborators.h"
#include "runtime/frame_tick.h"

GameControl* gameControl = nullptr;

namespace {

// Set by the quit that ended the loop; a quit while it is set goes on.
uint8_t quitSeen = 0;

}  // namespace

GameControl::GameControl()
{
    gameControl = this;
}

GameControl::~GameControl()
{
    stopFrameTickThread();
}

bool GameControl::HandleEvent(SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // Only a packed game ends on quit.
        if (!quitSeen) {
            quitSeen = 1;
            if (packedGame) return false;
            quitSeen = 0;
        }
        break;
    case SDL_USEREVENT:
        FrameTick();
        break;
    default:
        break;
    }
    return FinishEvent();
}

bool GameControl::FinishEvent()
{
    if (gameMode) frameCollaborators().walkTreeIfNeeded();
    frameTicksAllowed = 1;
    return true;
}
