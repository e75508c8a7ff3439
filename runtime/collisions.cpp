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
#include "runtime/collision_grid.h"
#include "runtime/serial_pair_set.h"
#include <algorithm>
#include <memory>
#include <utility>
#include <unordered_map>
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

SerialPairSet& inCollisionSet()
{
    static SerialPairSet pairs;
    return pairs;
}

SerialPairSet& collisionPairSet()
{
    static SerialPairSet pairs;
    return pairs;
}

using Partners = std::unordered_map<uint32_t, std::vector<uint32_t>>;

// Both members of the in-collision pairs, each under the other, whichever
// way round the pair (or both pairs) stands.
Partners& inCollisionPartners()
{
    static Partners partners;
    return partners;
}

// Both members of this pass's pairs, each under the other. Emptied at each
// pass, keeping the lists' storage while the actors stay about as many.
Partners& passPartners()
{
    static Partners partners;
    return partners;
}

void emptyPassPartners(size_t actors)
{
    Partners& partners = passPartners();
    if (partners.size() > 2 * actors + 1024)
        partners.clear();
    else
        for (auto& entry : partners) entry.second.clear();
}

void addPartners(Partners& partners, uint32_t a, uint32_t b)
{
    partners[a].push_back(b);
    partners[b].push_back(a);
}

void dropPartner(Partners& partners, uint32_t actor, uint32_t other)
{
    auto it = partners.find(actor);
    if (it == partners.end()) return;
    std::vector<uint32_t>& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), other), v.end());
    if (v.empty()) partners.erase(it);
}

void dropPartners(Partners& partners, uint32_t a, uint32_t b)
{
    dropPartner(partners, a, b);
    dropPartner(partners, b, a);
}

const std::vector<uint32_t>* partnersOf(const Partners& partners, uint32_t actor)
{
    auto it = partners.find(actor);
    return it == partners.end() ? nullptr : &it->second;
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

// Anything that may have changed the images since the grid was made: a
// record that ran, or a contact angle that moved actors and put them back.
uint64_t geometryEpoch = 0;
bool broadPhase = true;

// What a pixel test of a pair can read of an actor: its image's bounds and
// its tiles' bounds. Two actors whose boxes do not meet cannot touch.
KrRect boxOf(Actor* actor)
{
    KrRect box = actor->GetImage()->Bounds();
    if (actor->tiles && actor->tiles->BaseNode()) {
        const KrRect& tiles = actor->tiles->BaseNode()->SubtreeBounds();
        if (box.IsEmpty())
            box = tiles;
        else if (!tiles.IsEmpty())
            box = KrRect(std::min(box.xmin, tiles.xmin), std::min(box.ymin, tiles.ymin), std::max(box.xmax, tiles.xmax),
                         std::max(box.ymax, tiles.ymax));
    }
    return box;
}

// A snapshot of one candidate list, with each member's place in it.
struct CandidateList {
    std::vector<ActorRef> refs;
    std::unordered_map<uint32_t, uint32_t> place;
};

// The candidate lists and the grid of the in-vision actors' boxes, made
// when first needed and kept while the view and the images stay as they
// were.
struct PassCache {
    uint32_t visionGeneration = 0;
    bool listsValid = false;
    std::vector<std::pair<vekString, CandidateList>> byName;  // the few names tables target
    CandidateList all;
    bool allValid = false;
    uint64_t gridEpoch = 0;
    bool gridValid = false;
    CollisionGrid grid;
};

PassCache& cache()
{
    static PassCache c;
    return c;
}

void fill(CandidateList& list, std::vector<ActorRef> refs)
{
    list.refs = std::move(refs);
    list.place.clear();
    for (uint32_t i = 0; i < list.refs.size(); ++i) list.place[list.refs[i].serial] = i;
}

void syncWithVision()
{
    PassCache& c = cache();
    const uint32_t generation = actorRegistry().VisionGeneration();
    if (c.listsValid && c.visionGeneration == generation) return;
    c.byName.clear();
    c.allValid = false;
    c.gridValid = false;
    c.visionGeneration = generation;
    c.listsValid = true;
}

const CandidateList& allInVision()
{
    syncWithVision();
    PassCache& c = cache();
    if (!c.allValid) {
        fill(c.all, actorRegistry().InVision());
        c.allValid = true;
    }
    return c.all;
}

const CandidateList& inVisionOf(const vekString& name)
{
    syncWithVision();
    for (auto& entry : cache().byName)
        if (entry.first == name) return entry.second;
    cache().byName.emplace_back(name, CandidateList());
    CandidateList& list = cache().byName.back().second;
    fill(list, actorRegistry().InVisionOf(name));
    return list;
}

CollisionGrid& currentGrid()
{
    const CandidateList& all = allInVision();
    PassCache& c = cache();
    if (!c.gridValid || c.gridEpoch != geometryEpoch) {
        c.grid.Clear();
        for (const ActorRef& ref : all.refs)
            if (Actor* a = ref.get()) c.grid.Add(a->Serial(), boxOf(a));
        c.gridEpoch = geometryEpoch;
        c.gridValid = true;
    }
    return c.grid;
}

bool gridStillHolds(uint64_t epoch, uint32_t generation)
{
    return geometryEpoch == epoch && actorRegistry().VisionGeneration() == generation;
}

// The actor's partners in either set, sorted. Taken when its walk over a
// list starts, it can only hold too many as the walk goes on: a pair joins
// a set only when it is tested, and a pair it holds wrongly is tested in full.
void partnersNow(uint32_t actor, std::vector<uint32_t>& all)
{
    all.clear();
    for (const Partners* partners : {&inCollisionPartners(), &passPartners()})
        if (const std::vector<uint32_t>* v = partnersOf(*partners, actor)) all.insert(all.end(), v->begin(), v->end());
    std::sort(all.begin(), all.end());
}

// Lists for checkEach that keep their storage from actor to actor. A
// record run inside a walk may start another one, which takes the next.
struct Scratch {
    std::vector<uint32_t> partners, picks;
};

class ScratchLease {
public:
    ScratchLease()
    {
        if (pool().size() <= depth()) pool().emplace_back(new Scratch);
        scratch = pool()[depth()++].get();
    }
    ~ScratchLease() { --depth(); }
    Scratch& operator*() const { return *scratch; }

private:
    static std::vector<std::unique_ptr<Scratch>>& pool()
    {
        static std::vector<std::unique_ptr<Scratch>> p;
        return p;
    }
    static size_t& depth()
    {
        static size_t d = 0;
        return d;
    }
    Scratch* scratch;
};

// Whether testing the pair now can fire anything, read on the images as
// they are.
bool mayFire(Actor* actor, Actor* other, const std::vector<uint32_t>& partners)
{
    return boxOf(actor).Intersect(boxOf(other)) ||
           std::binary_search(partners.begin(), partners.end(), other->Serial());
}

// Tests the actor against a candidate list in its order. Only candidates
// whose boxes meet the actor's, or that are its partners in either set, can
// fire anything; the others are passed over while nothing has changed the
// images since the grid was made. Once something has, the rest of the list
// is walked one by one, each candidate's box read at its turn.
// The grid is made again only after an actor's tests changed nothing:
// while records keep running, walking the list costs less than the grid.
bool lastCheckQuiet = true;

void checkEach(Actor* actor, const CandidateList& list)
{
    uint32_t next = 0;
    const uint64_t startEpoch = geometryEpoch;
    const ScratchLease lease;
    std::vector<uint32_t>& partners = (*lease).partners;
    partners.clear();
    if (broadPhase) partnersNow(actor->Serial(), partners);
    const bool useGrid = broadPhase && (lastCheckQuiet || (cache().gridValid && cache().gridEpoch == geometryEpoch));
    if (useGrid) {
        CollisionGrid& grid = currentGrid();
        const uint64_t epoch = geometryEpoch;
        const uint32_t generation = actorRegistry().VisionGeneration();
        std::vector<uint32_t>& picks = (*lease).picks;
        picks.clear();
        auto pick = [&](uint32_t serial) {
            auto it = list.place.find(serial);
            if (it != list.place.end()) picks.push_back(it->second);
        };
        grid.Query(boxOf(actor), pick);
        for (uint32_t serial : partners) pick(serial);
        std::sort(picks.begin(), picks.end());
        picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
        for (uint32_t at : picks) {
            if (!gridStillHolds(epoch, generation)) break;
            if (Actor* other = list.refs[at].get()) checkActorPairCollision(actor, other);
            next = at + 1;
        }
        if (gridStillHolds(epoch, generation)) {
            lastCheckQuiet = geometryEpoch == startEpoch;
            return;
        }
    }
    for (uint32_t at = next; at < list.refs.size(); ++at)
        if (Actor* other = list.refs[at].get())
            if (!broadPhase || mayFire(actor, other, partners)) checkActorPairCollision(actor, other);
    lastCheckQuiet = geometryEpoch == startEpoch;
}

}  // namespace

bool isInCollision(const Actor* actor, const Actor* other)
{
    return inCollisionSet().Contains(orderedKey(actor->Serial(), other->Serial()));
}

bool enterInCollision(const Actor* actor, const Actor* other)
{
    const uint32_t a = actor->Serial(), b = other->Serial();
    if (!inCollisionSet().Insert(orderedKey(a, b))) return true;
    if (!inCollisionSet().Contains(orderedKey(b, a))) addPartners(inCollisionPartners(), a, b);
    return false;
}

bool leaveInCollision(const Actor* actor, const Actor* other)
{
    const uint32_t a = actor->Serial(), b = other->Serial();
    if (!inCollisionSet().Erase(orderedKey(a, b))) return false;
    if (!inCollisionSet().Contains(orderedKey(b, a))) dropPartners(inCollisionPartners(), a, b);
    return true;
}

void forgetInCollision(uint32_t serial)
{
    Partners& partners = inCollisionPartners();
    auto it = partners.find(serial);
    if (it == partners.end()) return;
    const std::vector<uint32_t> others = std::move(it->second);
    partners.erase(it);
    for (uint32_t other : others) {
        inCollisionSet().Erase(orderedKey(serial, other));
        inCollisionSet().Erase(orderedKey(other, serial));
        dropPartner(partners, other, serial);
    }
}

void clearInCollision()
{
    inCollisionSet().Clear();
    inCollisionPartners().clear();
}

void setCollisionBroadPhase(bool on)
{
    broadPhase = on;
}

uint32_t inCollisionCount()
{
    return uint32_t(inCollisionSet().Size());
}

void ProcessCollisions()
{
    ActorRegistry& registry = actorRegistry();
    // In order of creation, so that a game plays the same way every time.
    std::vector<ActorRef> actors = registry.CollisionActors();
    collisionPairSet().Clear();
    emptyPassPartners(actors.size());
    lastCheckQuiet = true;
    walkTree();
    // The walk may have moved every image.
    ++geometryEpoch;
    std::sort(actors.begin(), actors.end(), [](const ActorRef& a, const ActorRef& b) { return a.serial < b.serial; });
    for (const ActorRef& ref : actors) {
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
    const bool contact = collisionPairSet().Contains(unorderedKey(actor->Serial(), other->Serial())) ||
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
        checkEach(actor, allInVision());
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
            checkEach(actor, inVisionOf(name));
        }
    }
}

void Action::OnCollision(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    const bool wasColliding = enterInCollision(actor, other);
    if (collisionPairSet().Insert(unorderedKey(actor->Serial(), other->Serial())))
        addPartners(passPartners(), actor->Serial(), other->Serial());
    const ActorRef self(actor), partner(other);
    ContactAngle angle([&] {
        Actor* a = self.get();
        Actor* b = partner.get();
        return a && b ? GetCollisionNormal(a, b, MOVE_BOTH_ACTORS, true) * 180 / pi : 0.0;
    });
    if (DispatchCollision(table, actor, wasColliding, serial, COLLISION_KEYS_ALL, angle, other) > 0 || angle.Computed())
        ++geometryEpoch;
    if (actorMovedFlag) walkTree();
}

void Action::OnCollisionFinish(Action* table, Actor* actor, Actor* other, uint32_t serial)
{
    actorMovedFlag = 0;
    if (DispatchCollisionFinish(table, actor, serial, COLLISION_KEYS_ALL, other) > 0) ++geometryEpoch;
    if (actorMovedFlag) walkTree();
}
