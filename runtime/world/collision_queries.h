// Collision queries that scripts and actions ask on their own: whether an
// actor would touch another at a given place, and which actors touch it
// now. Neither reads nor changes the contacts of the collision events.
#pragma once
#include "core/string.h"
#include <vector>

class Actor;

// True when the actor's image, put at (x, y) in its parent's coordinates
// (whole pixels), touches another actor that is alive and has collisions
// on: image against image, its tiles against the other's image, the
// other's tiles against its image. The image is put back before the answer.
bool HasCollisionAt(Actor* actor, int x, int y);

// The other actors, alive and with collisions on, whose images touch the
// actor's image now, each once, in the order the node tree finds them.
std::vector<Actor*> actorsInCollision(Actor* actor);

// The actor a collision query names: "Event Actor", "Collide Actor",
// "Parent Actor" (not the world root), "Creator Actor", or one clone
// written "name.index"; null for a plain name or none.
Actor* collisionQueryActor(const vekString& name);
