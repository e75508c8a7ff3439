#include "runtime/world/world_services.h"
#include "platform/clock.h"
#include "runtime/world/game_world.h"
#include "runtime/world/tables_and_paths.h"
#include <SDL.h>

namespace {

// Until their owners put theirs in: no table has actions, no path exists,
// scripts know no symbol.
ActorActions idleActions;
ActorPaths idlePaths;
GameWorld idleWorld;

}  // namespace

WorldServices theWorldServices{&idleActions, &idlePaths, &idleWorld, vekGetTicks, SDL_ShowCursor};
