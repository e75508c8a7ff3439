#include "runtime/world/contacts.h"
#include "core/check.h"
#include "core/serial_pair_set.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"
#include <vector>

namespace {

// At namespace scope, so that the collision pass reads them without a
// guard (and they outlast any static that ends actors at exit and was made
// after them).
SerialPairSet inCollisionPairs;
// Both members of the in-collision pairs, each under the other, whichever
// way round the pair (or both pairs) stands.
SerialPartners inCollisionPartnerLists;

// The partners of an actor that ends, while they are erased.
std::vector<uint32_t> forgottenPartners;

inline SerialPairSet& inCollisionSet()
{
    return inCollisionPairs;
}

SerialPartners& partners()
{
    return inCollisionPartnerLists;
}

void dropPartners(SerialPartners& partners, uint32_t a, uint32_t b)
{
    partners.Remove(a, b);
    partners.Remove(b, a);
}

}  // namespace

void addPairPartners(SerialPartners& partners, uint32_t a, uint32_t b)
{
    partners.Add(a, b);
    partners.Add(b, a);
}

const SerialPartners& inCollisionPartners()
{
    return inCollisionPartnerLists;
}

bool isInCollision(const Actor* actor, const Actor* other)
{
    return inCollisionSet().Contains(orderedPairKey(actor->Serial(), other->Serial()));
}

bool enterInCollision(const Actor* actor, const Actor* other)
{
    const uint32_t a = actor->Serial(), b = other->Serial();
    if (!inCollisionSet().Insert(orderedPairKey(a, b))) return true;
    if (!inCollisionSet().Contains(orderedPairKey(b, a))) addPairPartners(partners(), a, b);
    return false;
}

bool leaveInCollision(const Actor* actor, const Actor* other)
{
    const uint32_t a = actor->Serial(), b = other->Serial();
    if (!inCollisionSet().Erase(orderedPairKey(a, b))) return false;
    if (!inCollisionSet().Contains(orderedPairKey(b, a))) dropPartners(partners(), a, b);
    return true;
}

void forgetInCollision(uint32_t serial)
{
    // Read before they are erased: an erase moves keys back.
    std::vector<uint32_t>& others = forgottenPartners;
    others.clear();
    partners().ForEach(serial, [&](uint32_t other) { others.push_back(other); });
    for (uint32_t other : others) {
        inCollisionSet().Erase(orderedPairKey(serial, other));
        inCollisionSet().Erase(orderedPairKey(other, serial));
        dropPartners(partners(), serial, other);
    }
}

void clearInCollision()
{
    inCollisionSet().Clear();
    partners().Clear();
}

uint32_t inCollisionCount()
{
    return uint32_t(inCollisionSet().Size());
}

void checkInCollision()
{
#if VEK_CHECKS
    const ActorRegistry& registry = actorRegistry();
    inCollisionSet().ForEachKey([&](uint64_t key) {
        const uint32_t a = uint32_t(key >> 32), b = uint32_t(key);
        VEK_ASSERT(a != b && registry.ActorBySerial(a) && registry.ActorBySerial(b));
        bool found = false;
        inCollisionPartners().ForEach(a, [&](uint32_t other) { found = found || other == b; });
        VEK_ASSERT(found);
    });
#endif
}
