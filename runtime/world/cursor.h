// The cursor record an actor may carry: which sprite shows as the mouse
// pointer over it, how its frames are laid out, where its hot spot is; and
// the drawing of the mouse pointer at every frame.
#pragma once
#include "core/string.h"
#include <SDL.h>
#include <cstdint>

struct stCursor {
    vekString imageName;
    uint16_t framesAcross = 0;
    uint16_t framesDown = 0;
    uint16_t hotSpotX = 0;
    uint16_t hotSpotY = 0;
    uint8_t animate = 0;

    // Reads the stored form: the name, the four 16-bit values, the animate
    // byte and one spare byte. False when the stream runs short.
    static bool Load(SDL_RWops* stream, stCursor& cursor);
};

// Shows the mouse pointer at (x, y). Without a cursor record: the system
// cursor, over a small dirty square so the area under it is redrawn. With a
// record whose image is a sprite resource of the vault: that sprite, above
// every other node, stepping its frames at 30 per second when it animates;
// hit tests do not see it.
// A record whose image the vault does not hold changes nothing.
void drawCursor(const stCursor* cursor, int x, int y);

// Deletes the nodes of the cursor images made so far: their sprites belong
// to the vault, which a reload replaces. The next drawCursor makes them anew.
void removeCursorImages();
