// Turns a container record into the resource class of its type.
#pragma once
#include "sprite/resource.h"
#include <SDL.h>

class KrResourceFactory {
public:
    // Reads a record body of a type the sprite engine provides (sprites and
    // fonts); size is the body's unpacked size.
    typedef KrResource* (*Reader)(SDL_RWops* stream, uint32_t size);

    static KrResourceFactory* Instance();

    // Sprites (2), fonts (5), text data (7) and binary data (8) are built;
    // any other type gives null with nothing read.
    KrResource* Create(uint32_t type, uint32_t size, SDL_RWops* stream);

    void SetSpriteReaders(Reader sprite, Reader font);

private:
    Reader spriteReader = nullptr;
    Reader fontReader = nullptr;
};
