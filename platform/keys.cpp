/*
 * Extends SDL's key names and key state to a larger code range. Names come from SDL or from a
 * table indexed by code, while the state is SDL's array copied into a longer static one.
 */
#include "platform/keys.h"
#include <cstring>

namespace {

// Code of the table's first entry, so order matters: code 416 reads index 16, "any key".
constexpr int firstExtendedKey = 400;

// The Pocket names are padded to 12 characters; scripts see the padding.
const char* const extendedNames[vekKeyCount - firstExtendedKey] = {
    "Pocket Up   ",
    "Pocket Down ",
    "Pocket Left ",
    "Pocket Right",
    "Pocket A    ",
    "Pocket B    ",
    "Pocket C    ",
    "Pocket Start",
    "Pocket Auxiliary Key 1",
    "Pocket Auxiliary Key 2",
    "Pocket Auxiliary Key 3",
    "Pocket Auxiliary Key 4",
    "Pocket Auxiliary Key 5",
    "Pocket Auxiliary Key 6",
    "Pocket Auxiliary Key 7",
    "Pocket Auxiliary Key 8",
    "any key",
    "All keys are pressed",
    "Keys are pressed in order",
    "At least one key is pressed",
    "GP2X Joystick Up",
    "GP2X Joystick Down",
    "GP2X Joystick Left",
    "GP2X Joystick Right",
    "GP2X Joystick Up Left",
    "GP2X Joystick Up Right",
    "GP2X Joystick Down Left",
    "GP2X Joystick Down Right",
    "GP2X Joystick Click",
    "GP2X Button A",
    "GP2X Button B",
    "GP2X Button X",
    "GP2X Button Y",
    "GP2X Button L",
    "GP2X Button R",
    "GP2X Start",
    "GP2X Select",
    "GP2X Volume Up",
    "GP2X Volume Down",
};

// Shared by all callers and overwritten on each call; bytes past SDL's count start at zero and the
// copy never touches them.
Uint8 keyState[vekKeyCount];

}  // namespace

const char* vekGetKeyName(int code)
{
    if (code >= 0 && code < SDLK_LAST) return SDL_GetKeyName(static_cast<SDLKey>(code));
    if (code >= firstExtendedKey && code < vekKeyCount) return extendedNames[code - firstExtendedKey];
    return "unknown key";
}

Uint8* vekGetKeyState(int* count)
{
    int sdlCount = 0;
    const Uint8* sdl = SDL_GetKeyState(&sdlCount);
    // Keeps the copy inside keyState should SDL report more keys than it holds.
    if (sdlCount > vekKeyCount) sdlCount = vekKeyCount;
    std::memcpy(keyState, sdl, static_cast<size_t>(sdlCount));
    if (count) *count = vekKeyCount;
    return keyState;
}
