// The contacts of the collision events: the in-collision set of ordered
// pairs (actor, other) of actor serials, each in it while the actor's last
// test found it touching the other. Keyed by serials, never by address, so
// a new actor never inherits a destroyed one's contacts. The set lasts from
// frame to frame, loses an actor's pairs when the actor goes, and is
// emptied when a game loads or game mode changes.
#pragma once
#include "core/serial_partners.h"
#include <cstdint>

class Actor;

// Keys of a pair of serials: in its order, or either way round.
inline uint64_t orderedPairKey(uint32_t a, uint32_t b)
{
    return uint64_t(a) << 32 | b;
}
inline uint64_t unorderedPairKey(uint32_t a, uint32_t b)
{
    return a < b ? orderedPairKey(a, b) : orderedPairKey(b, a);
}
// Enters both members of a pair, each under the other.
void addPairPartners(SerialPartners& partners, uint32_t a, uint32_t b);

bool isInCollision(const Actor* actor, const Actor* other);
// Enters (actor, other); true when it was there already.
bool enterInCollision(const Actor* actor, const Actor* other);
// Removes (actor, other); true when it was there.
bool leaveInCollision(const Actor* actor, const Actor* other);
// Every pair of the actor of that serial, either way round, goes.
void forgetInCollision(uint32_t serial);
void clearInCollision();
uint32_t inCollisionCount();
// Debug builds: every pair names two different live actors, each among the
// other's partners.
void checkInCollision();
// Both members of the set's pairs, each under the other, whichever way
// round the pair (or both pairs) stands.
const SerialPartners& inCollisionPartners();
