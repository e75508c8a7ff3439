#include "runtime/collisions.h"
#include "core/globals.h"
#include "runtime/action_table.h"
#include "runtime/actor.h"
#include "runtime/actor_registry.h"
#include "runtime/physical_response.h"
#include "runtime/tile.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include <unordered_set>
#include <vector>

namespace {

uint64_t orderedKey(uint32_t a, uint32_t b)
{
    return uint64_t(a) << 32 | b;
}

uint64_t unorderedKey(uint32_t a, uint32_t b)
{
    return a < b ? orderedKey(a, b) : orderedKey(b, a);
}

std::unordered_set<uint64_t>& inCollisionSet()
{
    static std::unordered_set<uint64_t> pairs;
    return pairs;
}

// clear() keeps the buckets, so the pass does not allocate them again.
std::unordered_set<uint64_t>& collisionPairSet()
{
    static std::unordered_set<uint64_t> pairs;
    return pairs;
}

void walkTree()
{
    if (krEngine) krEngine->Tree()->Walk();
}

// A tile set's sprites against another actor's image.
bool tilesTouch(Actor* owner, Actor* other)
{
    if (!owner->tiles || !owner->tiles->BaseNode() || !krEngine) return false;
    KrImageList found;
    return krEngine->Tree()->CheckChildrenCollision(owner->tiles->BaseNode(), other->GetImage(), &found) != 0;
}

void checkEach(Actor* actor, const std::vector<ActorRef>& candidates)
{
    for (const ActorRef& ref : candidates)
        if (Actor* other = ref.get()) checkActorPairCollision(actor, other);
}

} // namespace

bool isInCollision(const Actor* actor, const Actor* other)
{
    return inCollisionSet().count(orderedKey(actor->Serial(), other->Serial())) != 0;
}

bool enterInCollision(const Actor* actor, const Actor* other)
{
    return !inCollisionSet().insert(orderedKey(actor->Serial(), other->Serial())).second;
}

bool leaveInCollision(const Actor* actor, const Actor* other)
{
    return inCollisionSet().erase(orderedKey(actor->Serial(), other->Serial())) != 0;
}

void forgetInCollision(uint32_t serial)
{
    std::unordered_set<uint64_t>& pairs = inCollisionSet();
    for (auto it = pairs.begin(); it != pairs.end();)
        it = (uint32_t(*it >> 32) == serial || uint32_t(*it) == serial) ? pairs.erase(it) : std::next(it);
}

void clearInCollision()
{
    inCollisionSet().clear();
}

uint32_t inCollisionCount()
{
    return uint32_t(inCollisionSet().size());
}

void ProcessCollisions()
{
    collisionPairSet().clear();
    walkTree();
    ActorRegistry& registry = actorRegistry();
    for (const ActorRef& ref : registry.CollisionActors()) {
        Actor* actor = ref.get();
        if (actor && actor->Table() && registry.IsCollisionActor(actor->Serial()))
            Action::CheckCollisions(actor->Table(), actor);
    }
}

void checkActorPairCollision(Actor* actor, Actor* other)
{
    if (actor == other) return;
    const ActorRegistry& registry = actorRegistry();
    if (!registry.IsActorValid(actor) || !registry.IsActorValid(other)) return;
    if (!other->Has(ACTOR_ALIVE) || !other->Has(ACTOR_COLLISION_ENABLED)) return;
    const bool contact = collisionPairSet().count(unorderedKey(actor->Serial(), other->Serial())) != 0 ||
                         KrImage::CollisionCount(other->GetImage(), actor->GetImage()) != 0 ||
                         tilesTouch(actor, other) || tilesTouch(other, actor);
    if (contact)
        actor->OnCollision(other);
    else if (leaveInCollision(actor, other))
        actor->OnCollisionFinish(other);
}

void Action::CheckCollisions(Action* table, Actor* actor)
{
    if (HasAnyActorCollision(table))
        checkEach(actor, actorRegistry().InVision());
    else
        CheckNamedCollisions(table, actor);
}

void Action::CheckNamedCollisions(Action* table, Actor* actor)
{
    ActorRegistry& registry = actorRegistry();
    for (const vekString& name : CollisionTargetsAlongChain(table)) {
        if (name.ContainsDot()) {
            // Loading the clone may register actors: the lists are snapshots.
            if (Actor* clone = registry.GetActor(name, true, false, true)) checkActorPairCollision(actor, clone);
        } else {
            checkEach(actor, registry.InVisionOf(name));
        }
    }
}

void Action::OnCollision(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    const bool wasColliding = enterInCollision(actor, other);
    collisionPairSet().insert(unorderedKey(actor->Serial(), other->Serial()));
    const ActorRef self(actor), partner(other);
    ContactAngle angle([&] {
        Actor* a = self.get();
        Actor* b = partner.get();
        return a && b ? GetCollisionNormal(a, b, MOVE_BOTH_ACTORS, true) * 180 / pi : 0.0;
    });
    DispatchCollision(table, actor, wasColliding, serial, COLLISION_KEYS_ALL, angle, other);
    if (actorMovedFlag) walkTree();
}

void Action::OnCollisionFinish(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    DispatchCollisionFinish(table, actor, serial, COLLISION_KEYS_ALL, other);
    if (actorMovedFlag) walkTree();
}
