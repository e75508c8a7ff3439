// How a sound's pan becomes the volumes of the two sides.
#pragma once
#include <SDL.h>
#include <cstdint>

// Pan runs from -255 (left only) through 0 (both) to 255 (right only);
// values beyond either end are held there.
void soundPanning(int32_t pan, Uint8& left, Uint8& right);
