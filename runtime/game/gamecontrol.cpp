#include "runtime/game/gamecontrol.h"

#include "platform/system.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/program_frame_seam.h"

GameControl* gameControl = nullptr;

namespace {

// Set by the quit that ended the loop; a quit while it is set goes on.
uint8_t quitSeen = 0;

// The special names, with the codes that stand where actor pointers go.
const struct {
    const char* name;
    uintptr_t code;
} kSpecialNames[] = {
    {"Event Actor", 1}, {"Collide Actor", 4}, {"Creator Actor", 3}, {"Parent Actor", 2}, {"", 0},
    {"collide", 4},     {"creator", 3},       {"parent", 2},
};

}  // namespace

GameControl::GameControl()
{
    gameControl = this;
    SetGameProperties(640, 480, 30, 0, 8, 1, "", "", 1, 0, 1, 20, 1, 1, 44100);
    InitDeviceKeyMap();
    for (const auto& special : kSpecialNames) {
        Actor* code = reinterpret_cast<Actor*>(special.code);
        aliveNames.Add(vekString(special.name), code);
        definedNames.Add(vekString(special.name), code);
    }
}

GameControl::~GameControl()
{
    stopFrameTickThread();
    WaitForMusicLoaders();
    ClearGame();
    if (gameControl == this) gameControl = nullptr;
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
    if (suspended) {
        SDL_Delay(10);
        return FinishEvent();
    }
    switch (event.type) {
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_KEYUP: HandleKeyUp(event.key); break;
    case SDL_MOUSEMOTION:
        if (!gamePaused) HandleMouseMotion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN: HandleMouseButtonDown(event.button); break;
    case SDL_MOUSEBUTTONUP: HandleMouseButtonUp(event.button); break;
    case SDL_VIDEORESIZE: HandleVideoResize(event.resize); break;
    case SDL_USEREVENT: FrameTick(); break;
    default: break;
    }
    return FinishEvent();
}

bool GameControl::FinishEvent()
{
    if (gameMode) frameCollaborators().walkTreeIfNeeded();
    frameTicksAllowed = 1;
    return true;
}

NormalPriority::NormalPriority()
    : nested(gameControl && gameControl->gameMode && threadPriority() == THREAD_PRIORITY_NORMAL)
{
    setThreadPriority(THREAD_PRIORITY_NORMAL);
}

NormalPriority::~NormalPriority()
{
    const bool critical = gameControl && gameControl->gameMode && !nested;
    setThreadPriority(critical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
}
