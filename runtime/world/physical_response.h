// Physical response: the contact direction of two touching actors, from the
// change of their images' pixel overlap under one-pixel moves, optionally
// pushing them apart; and an elastic exchange of momentum along it.
//
// Positions and velocities are those of the actors' records (pixels and
// pixels per frame, y growing downward). An actor's velocity on an axis is
// its xvelocity (yvelocity) when not 0, else its move since the last frame.
// No result is ever NaN or infinite: masses that do not add up to a finite
// positive total exchange nothing, and velocities that are not finite count
// as zero.
#pragma once

class Actor;

// Which actors a contact normal moves.
enum { MOVE_EVENT_ACTOR_ONLY = 0, MOVE_COLLIDE_ACTOR_ONLY = 1, MOVE_BOTH_ACTORS = 2 };
// Masses: area x factor, or as given.
enum { USE_CALCULATED_MASS = 3, USE_SPECIFIED_MASS = 4 };

// The contact angle in radians (-pi to pi; 0 when no normal is found),
// from first toward second (from second toward first when first has tiles).
// With angleOnly both actors end exactly where they were; otherwise the
// moving ones are pushed apart in half-pixel steps (within 0.7 of their own
// size) and the pair's contact ends: (first, second) leaves the in-collision
// set and, when it was there, first's Collision Finish fires.
double GetCollisionNormal(Actor* first, Actor* second, int moveType, bool angleOnly);

// One-dimensional elastic collision along (cos angle, sin angle); the
// components across it are unchanged. va and vb are (x, y) pairs.
void solveCollisionImpulse(double va[2], double vb[2], double ma, double mb, double angle);

namespace builtin {

// Separates the current event actor and collide actor and exchanges their
// momentum. 0, changing nothing, for a move type other than 0..2, a mass
// type other than 3 or 4, a mass argument not above 0, no collide actor, or
// masses without a positive total; else 1.
int PhysicalResponse(int moveType, int massType, double massEventActor, double massCollideActor,
                     double eventVelocityMultiplier, double collideVelocityMultiplier);

}  // namespace builtin
