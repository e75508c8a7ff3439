// The game data the loader opened: the stream the game's objects are read
// from on demand, the definition's version and the indexes that locate the
// actions, paths and scripts in it by name. The loader fills it; the reset
// empties it.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include <SDL.h>
#include <cstdint>

struct GameData {
    // The open game data, read on demand (owned by the vault).
    SDL_RWops* gameStream = nullptr;
    // The loaded definition's version; 0 below version 9.
    uint32_t dataVersion = 0;
    GlMap<vekString, uint32_t, GlStringHash> actionIndex, pathIndex, scriptIndex;
};

extern GameData gameData;
