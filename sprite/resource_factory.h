// Turns a container record into the resource class of its type.
#pragma once
#include "sprite/resource.h"
#include <SDL.h>

class KrResourceFactory {
public:
    static KrResourceFactory* Instance();

    // Sprites (2), fonts (5), text data (7) and binary data (8) are built;
    // any other type gives null with nothing read. size is the body's unpacked size;
    // bodyIsContainer says the body is read from the container's own
    // stream (not from an unpacked copy), so frame pixels may wait there
    // until they are first used.
    KrResource* Create(uint32_t type, uint32_t size, SDL_RWops* stream, bool bodyIsContainer);
};
