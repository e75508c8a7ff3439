// Keyboard input shared by the event dispatch and the frame tick: the
// snapshot of the clones that key events reach.
#pragma once
#include "runtime/events/action_table.h"
#include "runtime/world/actor.h"
#include <vector>

// Every clone of every table's actor name, tables in map order and clones
// in creation order, taken before any hook runs: hooks create and destroy
// actors, so each reference is checked again before its call.
std::vector<ActorRef> keyTableClones(const ActionTableMap& tables);
