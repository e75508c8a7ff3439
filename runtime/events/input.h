// The game's input: the keys held and pressed last, the device key table
// and the scripts' remap table, where the pointer took the pressed actor,
// and the key and mouse paths of the main loop's events. Also the snapshot
// of the clones that key events reach. The mouse position lies in
// gameState, as the actors read it.
#pragma once
#include "core/containers.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor.h"
#include <SDL.h>
#include <cstdint>
#include <vector>

class Input {
public:
    // A key maps through the scripts' remap table (game mode only) and the
    // device key table; a mapping to 0 maps nothing.
    SDLKey RemapKey(SDLKey key) const;
    SDLKey MapDeviceKey(SDLKey key) const;
    // The device key table back to its defaults.
    void InitDeviceKeyMap();
    // No key is held, and the last keys are twelve empty ones.
    void ForgetKeys();
    // Key repeats of the frame tick: a Key Down event (key, n) for the n-th
    // held key.
    void FireHeldKeys(Actor* actor);
    void FireHeldKeysAll();

    // The key and mouse events of the main loop (event_dispatch*.cpp).
    void HandleKeyDown(SDL_KeyboardEvent& event);
    void HandleKeyUp(SDL_KeyboardEvent& event);
    void HandleMouseMotion(const SDL_MouseMotionEvent& event);
    void HandleMouseButtonDown(const SDL_MouseButtonEvent& event);
    void HandleMouseButtonUp(const SDL_MouseButtonEvent& event);

    GlMap<SDLKey, char, GlNumberHash<SDLKey>> heldKeys;
    // The key each key held on the keyboard was pressed as: its release
    // lets go of that key, even when a script remapped it meanwhile.
    GlMap<SDLKey, SDLKey, GlNumberHash<SDLKey>> pressedAs;
    std::vector<uint16_t> lastKeys;  // the last keys pressed, most recent first
    SDLKey lastKey = SDLK_UNKNOWN;
    // Device key and script remapping, key code to key code.
    GlMap<uint16_t, uint16_t, GlNumberHash<uint16_t>> deviceKeyMap, remapTable;
    // Where the pointer took the pressed actor, in the actor's own image.
    int32_t dragOffsetX = 0, dragOffsetY = 0;
};

extern Input gameInput;

// Every clone of every table's actor name, tables in map order and clones
// in creation order, taken before any hook runs: hooks create and destroy
// actors, so each reference is checked again before its call.
std::vector<ActorRef> keyTableClones(const ActionTableMap& tables);
