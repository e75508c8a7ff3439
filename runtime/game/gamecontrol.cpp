#include "runtime/game/gamecontrol.h"

#include "platform/system.h"
#include "runtime/data/game_data.h"
#include "runtime/data/game_state.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/events/input.h"
#include "runtime/events/sound.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/program_frame_steps.h"

GameControl* gameControl = nullptr;

namespace {

// Set by the quit that ended the loop; a quit while it is set goes on.
uint8_t quitSeen = 0;

}  // namespace

GameControl::GameControl()
{
    gameControl = this;
    ResetLayerState();
    actorRegistry().OpenNames();
    SetGameProperties(640, 480, 30, 0, 8, 1, "", "", 1, 0, 1, 20, 1, 1, 44100);
    gameInput.InitDeviceKeyMap();
}

GameControl::~GameControl()
{
    stopFrameTickThread();
    gameSound.WaitForMusicLoaders();
    ClearGame();
    actorRegistry().CloseNames();
    ResetLayerState();
    if (gameControl == this) gameControl = nullptr;
}

void GameControl::ResetLayerState()
{
    gameState = GameState();
    gameData = GameData();
    gameInput = Input();
    gameSound = Sound();
}

bool GameControl::HandleEvent(SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // The player ends on its first quit, whatever game it runs or
        // whether it found one.
        if (!quitSeen) {
            quitSeen = 1;
            return false;
        }
        break;
    case kReloadEvent: return HandleReload();
    case SDL_ACTIVEEVENT: HandleFocus(event.active); break;
    default: break;
    }

    // The widgets see the keys as they came, before any mapping.
    passEventToWidgets(event);
    if (gameState.suspended) {
        SDL_Delay(10);
        return FinishEvent();
    }
    switch (event.type) {
    case SDL_KEYDOWN: gameInput.HandleKeyDown(event.key); break;
    case SDL_KEYUP: gameInput.HandleKeyUp(event.key); break;
    case SDL_MOUSEMOTION:
        if (!gameState.gamePaused) gameInput.HandleMouseMotion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN: gameInput.HandleMouseButtonDown(event.button); break;
    case SDL_MOUSEBUTTONUP: gameInput.HandleMouseButtonUp(event.button); break;
    case SDL_VIDEORESIZE: HandleVideoResize(event.resize); break;
    case SDL_USEREVENT: FrameTick(); break;
    default: break;
    }
    return FinishEvent();
}

bool GameControl::FinishEvent()
{
    if (inGameMode()) gameServices().frameSteps->walkTreeIfNeeded();
    frameTicksAllowed = 1;
    return true;
}
