// Collision events: once per frame every collision actor tests itself
// against its candidates; a pair found in contact fires the testing actor's
// Collision event, and a pair that was in contact and no longer is fires its
// Collision Finish event.
//
// Two sets carry the contacts, both keyed by actor serials (never by
// address, so a new actor never inherits a destroyed one's contacts):
// - the in-collision set of ordered pairs (actor, other): the actor's last
//   test found it touching the other. It lasts from frame to frame, loses
//   an actor's pairs when the actor goes, and is emptied when a game loads
//   or game mode changes;
// - the collision-pair set of unordered pairs found in contact during the
//   current pass; a pair in it counts as contact without an image test.
//
// The pass walks snapshots (the collision actors, the candidates), and
// checks both serials before every pair: actions run inside it may create,
// enable, move and destroy actors.
//
// The candidates whose images cannot meet the testing actor's are passed
// over (collision_candidates.h); the events and their order are those of
// testing every candidate.
#pragma once
#include <cstdint>

class Actor;

// The frame's collision pass (game mode, world zoom exactly 1.0): empties
// the collision-pair set, brings the node tree's transforms up to date and
// runs each collision actor's checks, in the order the actors were made.
void ProcessCollisions();

// Tests one pair and fires the actor's Collision or Collision Finish hook.
void checkActorPairCollision(Actor* actor, Actor* other);

// The in-collision set.
bool isInCollision(const Actor* actor, const Actor* other);
// Enters (actor, other); true when it was there already.
bool enterInCollision(const Actor* actor, const Actor* other);
// Removes (actor, other); true when it was there.
bool leaveInCollision(const Actor* actor, const Actor* other);
// Every pair of the actor of that serial, either way round, goes.
void forgetInCollision(uint32_t serial);
void clearInCollision();

// On (the default), pairs whose images cannot meet are passed over without
// a test; the events and their order are those of testing every pair.
void setCollisionBroadPhase(bool on);
uint32_t inCollisionCount();
