/*
 * Keeps the current world pointer non-null: setting null selects a do-nothing default world.
 */
#include "runtime/world/game_world.h"

namespace {

GameWorld idleWorld;
GameWorld* current = &idleWorld;

}  // namespace

GameWorld& gameWorld()
{
    return *current;
}

void setGameWorld(GameWorld* world)
{
    current = world ? world : &idleWorld;
}
