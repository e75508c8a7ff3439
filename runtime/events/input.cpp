// Key mapping, the device key table and the key repeats of the frame tick.
#include "runtime/events/input.h"

#include "runtime/data/game_state.h"
#include "runtime/world/actor_registry.h"

Input gameInput;

namespace {

// Device key code, keyboard key code (0: no mapping).
const uint16_t kDeviceKeyDefaults[][2] = {
    // Pocket: arrows, A B C, Start and the auxiliary keys 1-8.
    {400, SDLK_UP},
    {401, SDLK_DOWN},
    {402, SDLK_LEFT},
    {403, SDLK_RIGHT},
    {404, 'a'},
    {405, 'b'},
    {406, 'c'},
    {407, 0},
    {408, 0},
    {409, 0},
    {410, 0},
    {411, 0},
    {412, 0},
    {413, 0},
    {414, 0},
    {415, 0},
    // GP2X: the joystick's eight directions and its click, the buttons.
    {420, SDLK_UP},
    {421, SDLK_DOWN},
    {422, SDLK_LEFT},
    {423, SDLK_RIGHT},
    {424, SDLK_HOME},
    {425, SDLK_PAGEUP},
    {426, SDLK_END},
    {427, SDLK_PAGEDOWN},
    {428, SDLK_CLEAR},
    {429, 'a'},
    {430, 'b'},
    {431, 'x'},
    {432, 'y'},
    {433, 'l'},
    {434, 'r'},
    {435, 0},
    {436, 0},
    {437, SDLK_KP_PLUS},
    {438, SDLK_KP_MINUS},
};

SDLKey mapThrough(const GlMap<uint16_t, uint16_t, GlNumberHash<uint16_t>>& table, SDLKey key)
{
    const int code = int(key);
    uint16_t to = 0;
    if (code < 0 || code > 0xFFFF || !table.FindValue(uint16_t(code), to) || !to) return key;
    return SDLKey(to);
}

}  // namespace

std::vector<ActorRef> keyTableClones(const ActionTableMap& tables)
{
    std::vector<ActorRef> clones;
    const ActorRegistry& registry = actorRegistry();
    for (GlMapCursor<vekString, Action*, GlStringHash> it(tables); !it.Done(); it.Next())
        if (const GlDynArray<Actor*>* list = registry.Clones(it.Key()))
            for (int32_t i = 0; i < list->Count(); ++i) clones.emplace_back(list->At(i));
    return clones;
}

SDLKey Input::RemapKey(SDLKey key) const
{
    return inGameMode() ? mapThrough(remapTable, key) : key;
}

SDLKey Input::MapDeviceKey(SDLKey key) const
{
    return mapThrough(deviceKeyMap, key);
}

void Input::InitDeviceKeyMap()
{
    deviceKeyMap.Clear();
    for (const auto& pair : kDeviceKeyDefaults) deviceKeyMap.Add(pair[0], pair[1]);
}

void Input::ForgetKeys()
{
    heldKeys.Clear();
    pressedAs.Clear();
    lastKeys.assign(12, 0);
}

void Input::FireHeldKeysAll()
{
    for (const ActorRef& ref : keyTableClones(Action::KeyDownTables())) {
        Actor* clone = ref.get();
        if (clone && clone->Has(ACTOR_ALIVE) && clone->Has(ACTOR_ACTIVE)) FireHeldKeys(clone);
    }
}

void Input::FireHeldKeys(Actor* actor)
{
    if (!inGameMode() || !actor || !Action::HasKeyDownEvents(actor->Table(), true)) return;
    // The keys as they are now: a repeat's actions may press or release keys.
    std::vector<SDLKey> held;
    for (GlMapCursor<SDLKey, char, GlNumberHash<SDLKey>> it(heldKeys); !it.Done(); it.Next()) held.push_back(it.Key());
    const ActorRef ref(actor);
    for (size_t i = 0; i < held.size(); ++i) {
        if (!ref.get()) return;
        fireEvent(*actor, ActorEvent::KeyDown, {nullptr, held[i], int32_t(i + 1)});
    }
}
