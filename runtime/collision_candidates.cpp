#include "runtime/collision_candidates.h"
#include "runtime/actor_registry.h"
#include "runtime/collision_grid.h"
#include "runtime/scratch_lease.h"
#include "runtime/tile.h"
#include "sprite/image.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <unordered_map>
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
    std::unordered_map<uint32_t, uint32_t> entryOf;                            // serial -> entry
    std::vector<std::pair<vekString, std::shared_ptr<CandidateList>>> byName;  // the few names tables target
    // The boxes of all's actors, entry by entry, as they were when the
    // node tree's change count was boxesRead.
    CollisionGrid grid;
    bool gridMade = false;
    uint64_t boxesRead = 0;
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
    s.all.reset();
    s.entryOf.clear();
    s.gridMade = false;
    ++s.version;
    s.visionGeneration = generation;
    s.listsValid = true;
}

const std::shared_ptr<CandidateList>& allList()
{
    syncWithVision();
    State& s = state();
    if (!s.all) {
        auto list = std::make_shared<CandidateList>();
        list->refs = actorRegistry().InVision();
        list->version = s.version;
        list->all = true;
        for (uint32_t i = 0; i < list->refs.size(); ++i) s.entryOf.emplace(list->refs[i].serial, i);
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

// The lists of one walk.
struct Scratch {
    std::vector<uint32_t> partners, picks;
};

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
        auto found = s.entryOf.find(list->refs[place].serial);
        if (found != s.entryOf.end() && list->placeOfEntry[found->second] < 0)
            list->placeOfEntry[found->second] = int32_t(place);
        else
            list->strays.push_back(place);
    }
    s.byName.emplace_back(name, list);
    return list;
}

void startPass()
{
    state().gridMade = false;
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
    std::vector<uint32_t>& partners = (*lease).partners;
    std::vector<uint32_t>& picks = (*lease).picks;
    // Places before next have had their turn; picks[k..] are the places
    // from next on that can fire, as the boxes were at change count seen.
    uint32_t next = 0;
    size_t k = 0;
    uint64_t seen = 0;
    auto pickFromNext = [&] {
        bringGridUpToDate();
        partnersOf(self.serial, partners);
        seen = KrImNode::ChangeCount();
        picks.clear();
        k = 0;
        auto pick = [&](int32_t place) {
            if (place >= int32_t(next)) picks.push_back(uint32_t(place));
        };
        s.grid.Query(boxOf(actor), [&](uint32_t entry) { pick(list.PlaceOf(entry)); });
        for (uint32_t serial : partners) {
            auto found = s.entryOf.find(serial);
            if (found != s.entryOf.end()) pick(list.PlaceOf(found->second));
        }
        for (uint32_t place : list.strays) pick(int32_t(place));
        std::sort(picks.begin(), picks.end());
        picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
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
