#include "runtime/collide/collisions.h"
#include "core/check.h"
#include "core/globals.h"
#include "core/serial_pair_set.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"
#include "runtime/collide/collision_candidates.h"
#include "runtime/world/physical_response.h"
#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The set lives at namespace scope, so that the pass reads it without a
// guard (and it outlasts any static that ends actors at exit and was made
// after it).
SerialPairSet passCollisionPairs;

inline SerialPairSet& collisionPairSet()
{
    return passCollisionPairs;
}

// This pass's pairs in the order they were found, each with the node
// tree's change count then. A pair is found in contact only when the two
// boxes meet, so while the count has not moved since, the grid finds the
// pair's members for each other; only the pairs found before the last
// change are indexed, each under both members (counts never fall, so they
// are a prefix). Emptied at each pass, keeping the storage.
struct PassPairs {
    struct Pair {
        uint32_t a, b;
        uint64_t count;
    };
    std::vector<Pair> found;
    size_t indexed = 0;
    SerialPartners index;
};

PassPairs thePassPairs;

inline PassPairs& passPairs()
{
    return thePassPairs;
}

void emptyPassPairs()
{
    PassPairs& pairs = passPairs();
    pairs.found.clear();
    pairs.indexed = 0;
    pairs.index.Clear();
}

const SerialPartners& indexedPassPairs()
{
    PassPairs& pairs = passPairs();
    const uint64_t now = KrImNode::ChangeCount();
    for (; pairs.indexed < pairs.found.size() && pairs.found[pairs.indexed].count != now; ++pairs.indexed)
        addPairPartners(pairs.index, pairs.found[pairs.indexed].a, pairs.found[pairs.indexed].b);
    return pairs.index;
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

// The actor's partners in the in-collision set, and in this pass's set
// where the grid may not find them.
collision::PartnerSets partnersNow()
{
    return {{&inCollisionPartners(), &indexedPassPairs()}};
}

// checkActorPairCollision once both actors are known to live.
void testLivePair(Actor* actor, Actor* other)
{
    if (actor == other) return;
    if (!other->Has(ACTOR_ALIVE) || !other->Has(ACTOR_COLLISION_ENABLED)) return;
    const bool contact = collisionPairSet().Contains(unorderedPairKey(actor->Serial(), other->Serial())) ||
                         KrImage::Collide(other->GetImage(), actor->GetImage()) || tilesTouch(actor, other) ||
                         tilesTouch(other, actor);
    if (contact)
        fireEvent(*actor, ActorEvent::Collision, {other});
    else if (leaveInCollision(actor, other))
        fireEvent(*actor, ActorEvent::CollisionFinish, {other});
}

void checkEach(const ActorRef& self, const collision::Candidates& list)
{
    collision::testEach(self, list, partnersNow, testLivePair);
}

}  // namespace

void setCollisionBroadPhase(bool on)
{
    collision::setBroadPhase(on);
}

namespace {

// After each pass: the in-collision set is whole, and every pair of the
// pass stands with its lower serial first.
void checkCollisionSets()
{
#if VEK_CHECKS
    checkInCollision();
    collisionPairSet().ForEachKey([](uint64_t key) { VEK_ASSERT(uint32_t(key >> 32) < uint32_t(key)); });
#endif
}

}  // namespace

void ProcessCollisions()
{
    ActorRegistry& registry = actorRegistry();
    // In order of creation, so that a game plays the same way every time.
    std::vector<ActorRef> actors = registry.CollisionActors();
    collisionPairSet().Clear();
    emptyPassPairs();
    walkTree();
    collision::startPass();
    const auto bySerial = [](const ActorRef& a, const ActorRef& b) { return a.serial < b.serial; };
    if (!std::is_sorted(actors.begin(), actors.end(), bySerial)) std::sort(actors.begin(), actors.end(), bySerial);
    for (const ActorRef& ref : actors) {
        Actor* actor = ref.get();
        if (actor && actor->Table() && registry.IsCollisionActor(actor->Serial()))
            Action::CheckCollisions(actor->Table(), actor);
    }
    checkCollisionSets();
}

void checkActorPairCollision(Actor* actor, Actor* other)
{
    const ActorRegistry& registry = actorRegistry();
    if (registry.IsActorValid(actor) && registry.IsActorValid(other)) testLivePair(actor, other);
}

void Action::CheckCollisions(Action* table, Actor* actor)
{
    if (CollisionChainOf(table)->anyActor)
        checkEach(ActorRef(actor), collision::allInVision());
    else
        CheckNamedCollisions(table, actor);
}

void Action::CheckNamedCollisions(Action* table, Actor* actor)
{
    ActorRegistry& registry = actorRegistry();
    // Records may end the actor: it is known by its serial from here on.
    const ActorRef self(actor);
    // Held for the walk: records may load tables.
    const CollisionChainRef chain = CollisionChainOf(table);
    for (size_t i = 0; i < chain->targets.size(); ++i) {
        const CollisionTarget& target = chain->targets[i];
        if (target.dotted) {
            // Loading the clone may register actors: the lists are snapshots.
            Actor* clone = registry.GetActor(target.name, true, false, true);
            Actor* a = self.get();
            if (clone && a) checkActorPairCollision(a, clone);
        } else {
            checkEach(self, collision::inVisionOf(chain, i));
        }
    }
}

void Action::OnCollision(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    const bool wasColliding = enterInCollision(actor, other);
    if (collisionPairSet().Insert(unorderedPairKey(actor->Serial(), other->Serial())))
        passPairs().found.push_back({actor->Serial(), other->Serial(), KrImNode::ChangeCount()});
    // Nothing runs, so nothing moved.
    if (!CollisionRecordsMayRun(table, wasColliding)) return;
    const ActorRef self(actor), partner(other);
    const auto contactAngle = [&] {
        Actor* a = self.get();
        Actor* b = partner.get();
        return a && b ? GetCollisionNormal(a, b, MOVE_BOTH_ACTORS, true) * 180 / pi : 0.0;
    };
    ContactAngle angle(contactAngle);
    DispatchCollision(table, actor, wasColliding, serial, COLLISION_KEYS_ALL, angle, other);
    if (actorMovedFlag) walkTree();
}

void Action::OnCollisionFinish(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    DispatchCollisionFinish(table, actor, serial, COLLISION_KEYS_ALL, other);
    if (actorMovedFlag) walkTree();
}
