// The keys of the main loop's events, the check of a reload path and the
// widget dispatcher.
#include "runtime/events/event_dispatch.h"

#include "runtime/data/game_state.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/event_services.h"
#include "runtime/events/input.h"
#include "sprite/widget_dispatcher.h"

void dispatchToWidgets(const SDL_Event& event)
{
    KrWidgetDispatcher::Instance()->HandleEvent(event);
}

namespace {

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

void pushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void passEventToWidgets(const SDL_Event& event)
{
    eventServices().widgetEventHandler(event);
}

void Input::HandleKeyDown(SDL_KeyboardEvent& event)
{
    const SDLKey key = MapDeviceKey(RemapKey(event.keysym.sym));
    pressedAs.Add(event.keysym.sym, key);
    event.keysym.sym = key;
    heldKeys.Add(key, 1);
    lastKey = key;
    lastKeys.insert(lastKeys.begin(), uint16_t(key));
    if (lastKeys.size() > 12) lastKeys.pop_back();
    // Escape still reaches the actors after the quit it pushes.
    if (inGameMode() && key == SDLK_ESCAPE && gameState.escapeEndsGame) pushQuit();
    sendKey(Action::KeyDownTables(), inGameMode(), [key](Actor* actor) {
        fireEvent(*actor, ActorEvent::KeyDown, {nullptr, key});
    });
}

void Input::HandleKeyUp(SDL_KeyboardEvent& event)
{
    SDLKey key;
    if (pressedAs.FindValue(event.keysym.sym, key))
        pressedAs.Remove(event.keysym.sym);
    else
        key = MapDeviceKey(RemapKey(event.keysym.sym));
    event.keysym.sym = key;
    heldKeys.Remove(key);
    sendKey(Action::KeyUpTables(), inGameMode(), [key](Actor* actor) {
        fireEvent(*actor, ActorEvent::KeyUp, {nullptr, key});
    });
}
