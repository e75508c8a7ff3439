// What the world's actors reach outside themselves, one member per service,
// each with a working default. The world layer owns the structure and its
// defaults; the real implementations that live in a higher layer are put
// in at start-up by the layer that owns them (installActorTables for the
// tables and paths, installScriptBinding for the game world), so this
// header names no type of a layer above. A test or a bench puts its own
// version in through a StandIn (core/stand_in.h).
#pragma once
#include "core/stand_in.h"
#include <cstdint>

class ActorActions;
class ActorPaths;
class GameWorld;

struct WorldServices {
    // What actors ask of their event tables (tables_and_paths.h): nothing
    // happens until the events layer puts its tables in. The actor, event
    // dispatch and region tests record the events that reach a table.
    ActorActions* actorActions;
    // The game's paths: none until the events layer puts the path store
    // in. The actor frame tests move actors on paths of their own.
    ActorPaths* actorPaths;
    // What the loader and game mode ask of the scripts (game_world.h):
    // nothing until the binding puts its own in; the loader's tests stand
    // in for the interpreter's symbols.
    GameWorld* gameWorld;
    // The game clock in milliseconds, the pausable one (vekGetTicks); the
    // registry, lifecycle and frame tick tests drive their own.
    uint32_t (*gameClock)();
    // Shows (SDL_ENABLE) or hides (SDL_DISABLE) the system cursor,
    // SDL_ShowCursor; the cursor tests record the toggles.
    int (*showSystemCursor)(int toggle);
};

extern WorldServices theWorldServices;
inline WorldServices& worldServices()
{
    return theWorldServices;
}
