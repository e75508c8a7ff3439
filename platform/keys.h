// Key codes extended past SDL's: 0 to 322 are SDL's own, 323 to 399 are
// unused, 400 to 415 the Pocket PC keys, 416 to 419 the pseudo-keys of key
// events, 420 to 438 the GP2X keys. The same numbers key the Key Down and
// Key Up event tables and the scripts' key constants.
#pragma once
#include <SDL.h>

constexpr int vekKeyCount = 439;

// Raised by event dispatch, never by a keyboard.
constexpr int vekKeyAny = 416;
constexpr int vekKeyAllPressed = 417;
constexpr int vekKeyPressedInOrder = 418;
constexpr int vekKeyAtLeastOnePressed = 419;

// SDL's name below 323, the program's from 400 on; "unknown key" for any
// other code, negative ones included.
const char* vekGetKeyName(int code);

// One byte per code, 1 while the key is down; *count (when given) is 439.
// Codes below 323 come from SDL's state; no keyboard presses the others.
Uint8* vekGetKeyState(int* count);
