// Collision events: once per frame every collision actor tests itself
// against its candidates; a pair found in contact fires the testing actor's
// Collision event, and a pair that was in contact and no longer is fires its
// Collision Finish event.
//
// The in-collision set (contacts.h) carries the contacts from frame to
// frame; the collision-pair set of unordered pairs found in contact during
// the current pass counts a pair in it as contact without an image test.
//
// The pass walks snapshots (the collision actors, the candidates), and
// checks both serials before every pair: actions run inside it may create,
// enable, move and destroy actors.
//
// The candidates whose images cannot meet the testing actor's are passed
// over (collision_candidates.h); the events and their order are those of
// testing every candidate.
#pragma once
#include "runtime/world/contacts.h"
#include <cstdint>

class Actor;

// The frame's collision pass (game mode, world zoom exactly 1.0): empties
// the collision-pair set, brings the node tree's transforms up to date and
// runs each collision actor's checks, in the order the actors were made.
void ProcessCollisions();

// Tests one pair and fires the actor's Collision or Collision Finish event.
void checkActorPairCollision(Actor* actor, Actor* other);

// On (the default), pairs whose images cannot meet are passed over without
// a test; the events and their order are those of testing every pair.
void setCollisionBroadPhase(bool on);
