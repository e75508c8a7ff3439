#include "runtime/collide/collision_candidates.h"
#include "core/scratch_lease.h"
#include "core/serial_index.h"
#include "runtime/world/actor_registry.h"
#include "runtime/collide/collision_grid.h"
#include "runtime/world/tile.h"
#include "sprite/image.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <utility>

namespace collision {

// A snapshot of one candidate list, made against one list of all the
// in-vision actors (its version), whose entry i is the grid's entry i.
struct CandidateList {
    std::vector<ActorRef> refs;
    uint64_t version = 0;
    // This list is that list itself: entry i is place i.
    bool all = false;
    // For each grid entry, its place in this list, or -1.
    std::vector<int32_t> placeOfEntry;
    // The places the grid holds no entry for: tested at their turn.
    std::vector<uint32_t> strays;

    int32_t PlaceOf(uint32_t entry) const { return all ? int32_t(entry) : placeOfEntry[entry]; }
};

namespace {

struct State {
    bool broadPhase = true;
    bool listsValid = false;
    uint32_t visionGeneration = 0;
    // Raised whenever the list of all in-vision actors is made again.
    uint64_t version = 0;
    std::shared_ptr<CandidateList> all;
    SerialIndex entryOf;                                                       // serial -> entry
    std::vector<std::pair<vekString, std::shared_ptr<CandidateList>>> byName;  // the few names tables target
    // The lists of each name of a chain's targets, by place (the chain is
    // held, so that no other chain can take its address); the last one
    // asked for first.
    struct TargetLists {
        Action::CollisionChainRef chain;
        std::vector<std::shared_ptr<CandidateList>> lists;
    };
    std::vector<TargetLists> byTargets;
    // The boxes of all's actors, entry by entry, as they were when the
    // node tree's change count was boxesRead.
    CollisionGrid grid;
    bool gridMade = false;
    uint64_t boxesRead = 0;
    // Each entry's neighbours (the other entries whose boxes meet its box),
    // neighbours[neighbourStart[i] .. neighbourStart[i + 1]), as the boxes
    // were at change count neighboursRead. Made at most once a pass, so
    // that records that keep changing images cost a query per walk, not
    // all the pairs again.
    std::vector<uint32_t> neighbourStart, neighbours, neighbourFill;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    bool neighboursMade = false;
    uint64_t neighboursRead = 0;
    uint64_t pass = 0, neighboursPass = 0;
};

// At namespace scope, so that the walk reads it without a guard.
State theState;

inline State& state()
{
    return theState;
}

void syncWithVision()
{
    State& s = state();
    const uint32_t generation = actorRegistry().VisionGeneration();
    if (s.listsValid && s.visionGeneration == generation) return;
    s.byName.clear();
    s.byTargets.clear();
    s.all.reset();
    s.gridMade = false;
    s.neighboursMade = false;
    ++s.version;
    s.visionGeneration = generation;
    s.listsValid = true;
}

const std::shared_ptr<CandidateList>& allList()
{
    State& s = state();
    if (s.all && s.visionGeneration == actorRegistry().VisionGeneration()) return s.all;
    syncWithVision();
    if (!s.all) {
        auto list = std::make_shared<CandidateList>();
        list->refs = actorRegistry().InVision();
        list->version = s.version;
        list->all = true;
        s.entryOf.Assign(list->refs.size());
        for (uint32_t i = 0; i < list->refs.size(); ++i) s.entryOf.Add(list->refs[i].serial, i);
        s.all = std::move(list);
    }
    return s.all;
}

// What a pixel test of a pair can read of an actor: its image's bounds and
// its tiles' bounds. Two actors whose boxes do not meet cannot touch, nor
// can an actor whose box is empty.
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

KrRect entryBox(const CandidateList& all, uint32_t entry)
{
    Actor* actor = all.refs[entry].get();
    return actor ? boxOf(actor) : KrRect();
}

// The grid holds the boxes as they are now: made when missing, otherwise
// patched for the boxes that changed since they were last read.
void bringGridUpToDate()
{
    State& s = state();
    const uint64_t now = KrImNode::ChangeCount();
    if (s.gridMade && s.boxesRead == now) return;
    const CandidateList& all = *s.all;
    const uint32_t n = uint32_t(all.refs.size());
    if (!s.gridMade) {
        s.grid.Reset(n);
        for (uint32_t i = 0; i < n; ++i) s.grid.Move(i, entryBox(all, i));
        s.gridMade = true;
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const KrRect box = entryBox(all, i);
            if (box != s.grid.Box(i)) s.grid.Move(i, box);
        }
    }
    s.boxesRead = now;
}

void makeNeighbours()
{
    State& s = state();
    const uint32_t n = s.grid.Size();
    s.pairs.clear();
    s.grid.ForEachPair([&](uint32_t i, uint32_t j) { s.pairs.emplace_back(i, j); });
    s.neighbourStart.assign(n + 1, 0);
    for (const auto& p : s.pairs) {
        ++s.neighbourStart[p.first + 1];
        ++s.neighbourStart[p.second + 1];
    }
    for (uint32_t i = 0; i < n; ++i) s.neighbourStart[i + 1] += s.neighbourStart[i];
    s.neighbours.resize(s.neighbourStart[n]);
    s.neighbourFill.assign(s.neighbourStart.begin(), s.neighbourStart.end() - 1);
    for (const auto& p : s.pairs) {
        s.neighbours[s.neighbourFill[p.first]++] = p.second;
        s.neighbours[s.neighbourFill[p.second]++] = p.first;
    }
    s.neighboursMade = true;
    s.neighboursRead = s.boxesRead;
}

// The entries whose boxes meet the box of the actor of that serial, with
// the grid up to date; false when that is not known (the actor is not
// in the view, or the neighbours are out of date and were made this pass).
bool neighboursOf(uint32_t serial, const uint32_t*& begin, const uint32_t*& end)
{
    State& s = state();
    if (!s.neighboursMade || s.neighboursRead != s.boxesRead) {
        if (s.neighboursPass == s.pass) return false;
        s.neighboursPass = s.pass;
        makeNeighbours();
    }
    uint32_t entry = 0;
    if (!s.entryOf.Find(serial, entry)) return false;
    begin = s.neighbours.data() + s.neighbourStart[entry];
    end = s.neighbours.data() + s.neighbourStart[entry + 1];
    return true;
}

// The lists of one walk.
struct Scratch {
    std::vector<uint32_t> picks;
};

// Into order, each place once. The picks of a walk are few.
void sortPlaces(std::vector<uint32_t>& places)
{
    if (places.size() > 16) {
        std::sort(places.begin(), places.end());
    } else {
        for (size_t i = 1; i < places.size(); ++i) {
            const uint32_t v = places[i];
            size_t j = i;
            for (; j > 0 && places[j - 1] > v; --j) places[j] = places[j - 1];
            places[j] = v;
        }
    }
    places.erase(std::unique(places.begin(), places.end()), places.end());
}

void testFrom(const ActorRef& self, const CandidateList& list, uint32_t from, PairTest test)
{
    for (uint32_t at = from; at < list.refs.size(); ++at) {
        Actor* actor = self.get();
        if (!actor) return;
        if (list.refs[at].serial == self.serial) continue;
        if (Actor* other = list.refs[at].get()) test(actor, other);
    }
}

}  // namespace

Candidates allInVision()
{
    return allList();
}

// The lists of so many lists of targets are kept at most; then they are
// made again.
constexpr size_t kMostTargetLists = 64;

Candidates inVisionOf(const Action::CollisionChainRef& chain, size_t i)
{
    allList();
    State& s = state();
    auto& cache = s.byTargets;
    size_t at = 0;
    while (at < cache.size() && cache[at].chain != chain) ++at;
    if (at == cache.size()) {
        if (cache.size() == kMostTargetLists) cache.clear();
        cache.push_back({chain, std::vector<std::shared_ptr<CandidateList>>(chain->targets.size())});
        at = cache.size() - 1;
    }
    if (at != 0) std::swap(cache[0], cache[at]);
    std::shared_ptr<CandidateList>& list = cache[0].lists[i];
    if (!list) list = std::const_pointer_cast<CandidateList>(inVisionOf(chain->targets[i].name));
    return list;
}

Candidates inVisionOf(const vekString& name)
{
    const std::shared_ptr<CandidateList>& all = allList();
    State& s = state();
    for (auto& entry : s.byName)
        if (entry.first == name) return entry.second;
    auto list = std::make_shared<CandidateList>();
    list->refs = actorRegistry().InVisionOf(name);
    list->version = s.version;
    list->placeOfEntry.assign(all->refs.size(), -1);
    for (uint32_t place = 0; place < list->refs.size(); ++place) {
        uint32_t entry = 0;
        if (s.entryOf.Find(list->refs[place].serial, entry) && list->placeOfEntry[entry] < 0)
            list->placeOfEntry[entry] = int32_t(place);
        else
            list->strays.push_back(place);
    }
    s.byName.emplace_back(name, list);
    return list;
}

void startPass()
{
    ++state().pass;
}

void setBroadPhase(bool on)
{
    state().broadPhase = on;
}

void testEach(const ActorRef& self, const Candidates& candidates, PartnersOf partnersOf, PairTest test)
{
    const CandidateList& list = *candidates;
    State& s = state();
    Actor* actor = self.get();
    if (!actor) return;
    if (!s.broadPhase || list.version != s.version || !s.all) {
        testFrom(self, list, 0, test);
        return;
    }
    const ScratchLease<Scratch> lease;
    std::vector<uint32_t>& picks = (*lease).picks;
    // Places before next have had their turn; picks[k..] are the places
    // from next on that can fire, as the boxes were at change count seen.
    uint32_t next = 0;
    size_t k = 0;
    uint64_t seen = 0;
    auto pickFromNext = [&] {
        bringGridUpToDate();
        seen = KrImNode::ChangeCount();
        picks.clear();
        k = 0;
        auto pick = [&](int32_t place) {
            if (place >= int32_t(next) && list.refs[uint32_t(place)].serial != self.serial)
                picks.push_back(uint32_t(place));
        };
        const uint32_t *near = nullptr, *nearEnd = nullptr;
        if (neighboursOf(self.serial, near, nearEnd))
            for (; near != nearEnd; ++near) pick(list.PlaceOf(*near));
        else
            s.grid.Query(boxOf(actor), [&](uint32_t entry) { pick(list.PlaceOf(entry)); });
        // Most partners' boxes still meet the actor's: the grid has them.
        const size_t found = picks.size();
        for (const SerialPartners* set : partnersOf().sets)
            set->ForEach(self.serial, [&](uint32_t serial) {
                for (size_t j = 0; j < found; ++j)
                    if (list.refs[picks[j]].serial == serial) return;
                uint32_t entry = 0;
                if (s.entryOf.Find(serial, entry)) pick(list.PlaceOf(entry));
            });
        for (uint32_t place : list.strays) pick(int32_t(place));
        sortPlaces(picks);
    };
    const uint64_t version = s.version;
    pickFromNext();
    // The loop looks for changes once more after the last pick: its
    // records may have brought later candidates into reach. The actor is
    // live at the top of the loop: it is read again after each test.
    for (;;) {
        if (s.version != version) {
            // A walk run meanwhile made the lists anew: the grid is no
            // longer this list's.
            testFrom(self, list, next, test);
            return;
        }
        if (KrImNode::ChangeCount() != seen) {
            pickFromNext();
            continue;
        }
        if (k == picks.size()) return;
        const uint32_t at = picks[k++];
        next = at + 1;
        if (list.refs[at].serial == self.serial) continue;
        if (Actor* other = list.refs[at].get()) {
            test(actor, other);
            actor = self.get();
            if (!actor) return;
        }
    }
}

}  // namespace collision
