// HandleEvent's paths besides the mouse: the reload request, the focus,
// the keys and the window's new size.
#include "runtime/events/event_dispatch.h"

#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_file.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/events/input.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/widget_dispatcher.h"
#include <unistd.h>

namespace {

void dispatchToWidgets(const SDL_Event& event)
{
    KrWidgetDispatcher::Instance()->HandleEvent(event);
}

WidgetEventHandler widgetHandler = dispatchToWidgets;

void pushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Key events reach, in game mode, the active clones of the names with key
// tables; outside it every actor. Only actors that may receive input.
template <class Call> void sendKey(const ActionTableMap& tables, bool gameMode, Call call)
{
    ActorRegistry& registry = actorRegistry();
    for (const ActorRef& ref : gameMode ? keyTableClones(tables) : registry.Snapshot()) {
        Actor* actor = ref.get();
        if (!actor || !registry.CanReceiveInput(actor)) continue;
        if (gameMode && !actor->Has(ACTOR_ACTIVE)) continue;
        call(actor);
    }
}

}  // namespace

bool isSafeReloadPath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void setWidgetEventHandler(WidgetEventHandler handler)
{
    widgetHandler = handler ? handler : dispatchToWidgets;
}

void passEventToWidgets(const SDL_Event& event)
{
    widgetHandler(event);
}

bool GameControl::HandleReload()
{
    char saved[256];
    const bool haveSaved = getcwd(saved, sizeof saved) != nullptr;
    // An empty or missing game directory leaves the working one.
    if (!gameDirectory.empty()) (void)!chdir(gameDirectory.c_str());

    const std::string path = reloadPath;
    const bool safe = isSafeReloadPath(path);
    if (!safe) SDL_SetError("The game file %s is refused: it lies outside the game's folder", path.c_str());
    bool ended = false;
    if (packedGame) {
        // The old game's actors go before the vault that holds their images.
        ForgetGameStream();
        SetGameMode(false);
        ClearGame();
        if (krEngine) krEngine->ResetVault();
        SDL_RWops* stream = nullptr;
        if (safe) {
            bool unreadable = false;
            stream = openGameFile(gameFileCandidates(homeDirectory, path), unreadable);
            if (!stream && !unreadable) SDL_SetError("The game file %s is not there", path.c_str());
        }
        ended = !stream || !LoadGameStream(stream);
    } else {
        SetGameMode(false);
        if (!safe || !Load(path)) pushQuit();
        SetGameMode(true);
    }

    if (haveSaved) (void)!chdir(saved);
    if (ended) return false;
    heldKeys.Clear();
    lastKeys.assign(12, 0);
    return FinishEvent();
}

void GameControl::HandleFocus(const SDL_ActiveEvent& event)
{
    if (!gameMode || !(event.state & SDL_APPINPUTFOCUS)) return;
    // Restoring a minimised window is the window manager's on this platform.
    if (event.gain) {
        Pause(false);
        return;
    }
    // The first second of a game is spared: its window may still be
    // settling when it starts.
    if (suspendOnFocusLoss && frameCounter > frameRate) Pause(true);
}

void GameControl::HandleKeyDown(SDL_KeyboardEvent& event)
{
    const SDLKey key = MapDeviceKey(RemapKey(event.keysym.sym));
    event.keysym.sym = key;
    heldKeys.Add(key, 1);
    lastKey = key;
    lastKeys.insert(lastKeys.begin(), uint16_t(key));
    if (lastKeys.size() > 12) lastKeys.pop_back();
    // Escape still reaches the actors after the quit it pushes.
    if (gameMode && key == SDLK_ESCAPE && escapeEndsGame) pushQuit();
    sendKey(Action::KeyDownTables(), gameMode, [key](Actor* actor) { actor->OnKeyDown(key, 0); });
}

void GameControl::HandleKeyUp(SDL_KeyboardEvent& event)
{
    const SDLKey key = MapDeviceKey(RemapKey(event.keysym.sym));
    event.keysym.sym = key;
    heldKeys.Remove(key);
    sendKey(Action::KeyUpTables(), gameMode, [key](Actor* actor) { actor->OnKeyUp(key); });
}

void GameControl::HandleVideoResize(const SDL_ResizeEvent& event)
{
    if (packedGame || gamePaused) return;
    const int w = event.w < 1 ? 1 : event.w > 0xFFFF ? 0xFFFF : event.w;
    const int h = event.h < 1 ? 1 : event.h > 0xFFFF ? 0xFFFF : event.h;
    Actor* root = worldRootActor();
    const KrImage* image = root ? root->OwnImage() : nullptr;
    const bool centred = image && image->Transform().x >> 11 == width / 2 && image->Transform().y >> 11 == height / 2;
    if (!SetVideoMode(uint16_t(w), uint16_t(h), 0, SDL_GetVideoSurface())) return;
    if (centred) root->SetPos(w / 2, h / 2);
}
