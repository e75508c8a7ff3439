/*
 * Compares the rectangles of regions with the view in world pixels and loads or unloads their
 * actors accordingly. A region enters the shared state when constructed and leaves it when
 * destroyed. UpdateAll drives the rest: it unloads first, then makes a region the registry's
 * loading region, requests its actors by name, fires their create events and takes shared actors
 * away from the previous loading region. Regions and actors may disappear during these steps, so
 * the loading code walks copies of references and checks them again.
 */
#include "runtime/world/region.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/fixed.h"
#include <algorithm>

namespace {

struct RegionState {
    std::vector<RegionLoad*> all;
    RegionLoad* defaultRegion = nullptr;
    // The view's world top-left at the last update; viewSeen is false until
    // the first one and again whenever a region is made, so that a view
    // standing anywhere (any position is a real one) is compared afresh.
    bool viewSeen = false;
    int64_t lastX = 0, lastY = 0;
};

// Allocated once and never freed, so a region destroyed during program exit still finds the state.
RegionState& state()
{
    static RegionState* s = new RegionState;
    return *s;
}

// Stored coordinates stay where their fixed-point form, with the world
// root's offset added, still fits 32 bits (the default region reaches
// 256000).
constexpr int32_t kMaxCoordinate = (1 << 19) - 1;

int32_t clampCoordinate(int32_t v)
{
    return std::max(-kMaxCoordinate, std::min(kMaxCoordinate, v));
}

// A screen coordinate (fixed point) in the world root's object coordinates,
// whole pixels, computed in 64 bits.
int64_t toWorld(int64_t screenFixed, int32_t rootPosition, int32_t rootScale)
{
    // A root scale of 0 counts as 1, which avoids a division by zero. With the root at 100 pixels
    // and scaled by 2, screen pixel 300 gives (300 - 100) / 2 = 100. The shift rounds down, so
    // -0.5 becomes -1.
    const int64_t scale = rootScale ? rootScale : KR_FIXED_ONE;
    const int64_t object = ((screenFixed - rootPosition) * KR_FIXED_ONE) / scale;
    return object >> KR_FIXED_SHIFT;
}

KrImNode* rootNode()
{
    Actor* root = worldRootActor();
    return root ? root->OwnImage() : nullptr;
}

}  // namespace

RegionLoad::RegionLoad() : Actor("vekRegion", nullptr, ACTOR_TYPE_REGION, 200, 200, nullptr, false, -1)
{
    SetRules(kNoPressRules);
    Set(ACTOR_IS_REGION, true);
    if (SlowCanvas* frame = FrameImage()) {
        frame->SetPosSize(0, 0, 200, 200);
        frame->SetZDepth(60500);
    }
    outlineColour[0] = outlineColour[1] = 255;
    outlineColour[2] = 0;
    state().all.push_back(this);
    state().viewSeen = false;
}

// The body runs while the actor set still exists, which ForgetActors needs. Clearing the default
// pointer here lets CreateDefault and ClearAll delete that region without resetting the pointer
// themselves.
RegionLoad::~RegionLoad()
{
    RegionState& s = state();
    ActorRegistry& registry = actorRegistry();
    if (registry.loadingRegion == this) registry.loadingRegion = nullptr;
    if (s.defaultRegion == this) s.defaultRegion = nullptr;
    s.all.erase(std::remove(s.all.begin(), s.all.end(), this), s.all.end());
    ForgetActors(this);
}

void RegionLoad::Load(const stRegionRecord& record)
{
    names.clear();
    nameSet.Clear();
    if (record.startRegion) actorRegistry().loadingRegion = this;
    for (const vekString& name : record.cloneNames) AddName(name);
    if (SlowCanvas* frame = FrameImage()) {
        // A side below the frame's minimum of 15 keeps the frame's side and
        // its position on that axis.
        const int32_t maxSize = 2 * kMaxCoordinate;
        frame->SetPosSize(clampCoordinate(record.x), clampCoordinate(record.y), std::min(record.width, maxSize),
                          std::min(record.height, maxSize));
        frame->CalcTransformFromRoot();
        if (krEngine) krEngine->DirtyList()->AddRect(frame->Bounds());
    }
}

// The set answers the duplicate test, while the vector keeps the order in which LoadActors
// requests the names: adding a, b, a leaves a, b. Clearing viewSeen makes the next UpdateAll test
// the regions even if the view stands still.
void RegionLoad::AddName(const vekString& cloneName)
{
    if (nameSet.Find(cloneName)) return;
    nameSet.Add(cloneName, 1);
    names.push_back(cloneName);
    state().viewSeen = false;
}

void RegionLoad::LoadAll(const std::vector<stRegionRecord>& records)
{
    DeleteAll();
    for (const stRegionRecord& record : records) (new RegionLoad())->Load(record);
}

void RegionLoad::DeleteAll()
{
    // A copy, because each destructor erases its region from the shared list and would invalidate
    // a loop over it.
    const std::vector<RegionLoad*> regions = state().all;
    for (RegionLoad* region : regions) delete region;
}

RegionLoad* RegionLoad::CreateDefault()
{
    RegionState& s = state();
    delete s.defaultRegion;
    RegionLoad* region = new RegionLoad();
    s.defaultRegion = region;
    // The old default region has left the list by now, so a size of 1 means that no other region
    // exists.
    if (s.all.size() == 1) actorRegistry().loadingRegion = region;
    if (SlowCanvas* frame = region->FrameImage()) frame->SetPosSize(-256000, -256000, 512000, 512000);
    return region;
}

RegionLoad* RegionLoad::DefaultRegion()
{
    return state().defaultRegion;
}

const std::vector<RegionLoad*>& RegionLoad::All()
{
    return state().all;
}

void RegionLoad::AddActor(Actor* actor)
{
    // Refusing an actor already held keeps this region from appearing twice in the actor's list,
    // whose size decides whether the actor counts as shared.
    if (!actor || actor == this || Holds(actor)) return;
    actors.emplace(actor->Serial(), ActorRef(actor));
    actor->regions.push_back(this);
}

void RegionLoad::RemoveActor(Actor* actor)
{
    if (!actor) return;
    actors.erase(actor->Serial());
    actor->regions.erase(std::remove(actor->regions.begin(), actor->regions.end(), this), actor->regions.end());
}

// A snapshot in serial order. Callers loop over it because RemoveActor erases from the map, which
// would break a loop over the map itself.
std::vector<ActorRef> RegionLoad::LiveActors() const
{
    std::vector<ActorRef> live;
    live.reserve(actors.size());
    for (const auto& entry : actors)
        if (entry.second.get()) live.push_back(entry.second);
    return live;
}

bool RegionLoad::WorldRect(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom)
{
    SlowCanvas* frame = FrameImage();
    KrImNode* root = rootNode();
    if (!frame || !root) return false;
    frame->CalcTransform();
    const KrRect& b = frame->Bounds();
    if (b.IsEmpty()) return false;
    const KrTransform& rc = root->CompositeTransform();
    const KrTransform& fc = frame->CompositeTransform();
    // The mask rounds the frame's screen position down to a whole pixel before the conversion. The
    // far edges are inclusive: left 0 with bounds from 0 to 199 gives right 199.
    left = toWorld(int64_t(fc.x) & ~int64_t(KR_FIXED_ONE - 1), rc.x, rc.xScale);
    top = toWorld(int64_t(fc.y) & ~int64_t(KR_FIXED_ONE - 1), rc.y, rc.yScale);
    right = left + (int64_t(b.xmax) - b.xmin);
    bottom = top + (int64_t(b.ymax) - b.ymin);
    return true;
}

void RegionLoad::UpdateAll()
{
    RegionState& s = state();
    ActorRegistry& registry = actorRegistry();
    Actor* view = registry.viewActor;
    SlowCanvas* viewImage = view && view->OwnImage() ? view->FrameImage() : nullptr;
    KrImNode* root = rootNode();
    if (!viewImage || !root) return;

    bool invalid = false;
    // An invalid node above the view image would leave its position resting on an outdated parent,
    // so one such node on the way up causes a recalculation from the root.
    for (KrImNode* n = viewImage; n; n = n->Parent()) invalid = invalid || n->IsInvalid();
    if (invalid)
        viewImage->CalcTransformFromRoot();
    else
        viewImage->CalcTransform();
    const KrTransform& rc = root->CompositeTransform();
    const KrTransform& vc = viewImage->CompositeTransform();
    const int64_t vx = toWorld(vc.x, rc.x, rc.xScale), vy = toWorld(vc.y, rc.y, rc.yScale);
    const KrRect& vb = viewImage->Bounds();
    const int64_t right = vx + (int64_t(vb.xmax) - vb.xmin), bottom = vy + (int64_t(vb.ymax) - vb.ymin);
    if (s.viewSeen && vx == s.lastX && vy == s.lastY) return;

    // Both lists are complete before anything loads or unloads, since those steps may create or
    // delete regions and so change the list being walked. A region deleted meanwhile shows as a
    // null reference and is skipped.
    std::vector<ActorRef> unload, load;
    for (RegionLoad* region : s.all) {
        int64_t left = 0, top = 0, rRight = 0, rBottom = 0;
        // Edges that coincide count as meeting: with the view's left at 100, a region ending at
        // 100 meets it and one ending at 99 does not.
        const bool meets = region->WorldRect(left, top, rRight, rBottom) && !(rRight < vx || right < left) &&
                           !(rBottom < vy || bottom < top);
        if (!meets && region->loaded) unload.emplace_back(region);
        if (meets && !region->loaded) load.emplace_back(region);
    }
    for (const ActorRef& ref : unload) {
        auto* region = static_cast<RegionLoad*>(ref.get());
        if (!region) continue;
        UnloadActors(region);
        if (registry.loadingRegion == region) registry.loadingRegion = nullptr;
    }
    for (const ActorRef& ref : load) {
        auto* region = static_cast<RegionLoad*>(ref.get());
        if (!region) continue;
        RegionLoad* previous = registry.loadingRegion;
        registry.loadingRegion = region;
        LoadActors(region);
        if (ref.get()) TransferSharedActors(previous);
    }
    s.viewSeen = true;
    s.lastX = vx;
    s.lastY = vy;
}

void RegionLoad::LoadActors(RegionLoad* region)
{
    if (region->loaded) return;
    ActorRegistry& registry = actorRegistry();
    const ActorRef self(region);
    // Marked before the actors are requested, so a nested call for the same region returns at
    // once.
    region->loaded = 1;
    // Actors that joined while the region was the loading region but not
    // loaded (created at run time before the first update) stay in it.
    registry.regionActorsLoading = 1;
    const std::vector<vekString> names = region->names;
    for (const vekString& name : names) {
        // Set again for each name because a nested LoadActors would end by setting the flag to 0.
        registry.regionActorsLoading = 1;
        registry.GetActor(name);
        if (!self.get()) break;
    }
    if (self.get()) FireCreateEvents(region);
    registry.regionActorsLoading = 0;
}

void RegionLoad::FireCreateEvents(RegionLoad* region)
{
    if (!region->loaded) return;
    ActorRegistry& registry = actorRegistry();
    const ActorRef self(region);
    const uint8_t wasLoading = registry.regionActorsLoading;
    registry.regionActorsLoading = 1;
    // An event may add actors that the current snapshot does not hold. When the set grows from 3
    // to 4, the pass ends and a new snapshot is taken, on which actors marked ACTOR_CREATE_FIRED
    // are skipped.
    bool restart = true;
    while (restart && self.get()) {
        restart = false;
        for (const ActorRef& ref : region->LiveActors()) {
            Actor* actor = ref.get();
            if (!actor) continue;
            // A reloaded actor is kept; one that DestroyActor took stays taken.
            if (!actor->destroyRequested) actor->Set(ACTOR_DESTROY_OUT_OF_VISION, false);
            if (!actor->Has(ACTOR_ALIVE) || !actor->Table() || actor->regions.size() != 1 ||
                actor->Has(ACTOR_CREATE_FIRED))
                continue;
            const size_t before = region->actors.size();
            actor->FireCreateEvent();
            if (!self.get()) break;
            if (region->actors.size() != before) {
                restart = true;
                break;
            }
        }
    }
    registry.regionActorsLoading = wasLoading;
}

void RegionLoad::UnloadActors(RegionLoad* region)
{
    if (!region->loaded) return;
    region->loaded = 0;
    for (const ActorRef& ref : region->LiveActors()) {
        Actor* actor = ref.get();
        if (!actor) continue;
        region->RemoveActor(actor);
        // An actor still in another region is left alone, and one that is in sight itself or
        // through a parent stays in the game without this region.
        if (!actor->regions.empty() || !actor->Has(ACTOR_ALIVE)) continue;
        bool inSight = false;
        for (Actor* a = actor; a && !inSight; a = a->Parent()) inSight = a->Has(ACTOR_IN_VISION);
        if (inSight) continue;
        actor->Set(ACTOR_DESTROY_OUT_OF_VISION, true);
        worldServices().actorActions->postMessage(*actor, ACTOR_MSG_DELETE_OUT_OF_VISION);
    }
    region->actors.clear();
}

// Actors held by both regions leave the previous one, so their fate follows the current region:
// its unloading can delete them even while the previous one is still loaded.
void RegionLoad::TransferSharedActors(RegionLoad* previous)
{
    RegionLoad* current = actorRegistry().loadingRegion;
    if (!previous || !current || previous == current) return;
    for (const ActorRef& ref : current->LiveActors()) {
        Actor* actor = ref.get();
        if (actor && actor->regions.size() >= 2 && previous->Holds(actor)) previous->RemoveActor(actor);
    }
}

void RegionLoad::ForgetActors(RegionLoad* region)
{
    for (const ActorRef& ref : region->LiveActors())
        if (Actor* actor = ref.get()) region->RemoveActor(actor);
    region->actors.clear();
}

void RegionLoad::ClearAll()
{
    RegionState& s = state();
    for (RegionLoad* region : s.all) {
        ForgetActors(region);
        // The next game mode loads every region afresh: the actors it
        // loaded are gone with the game mode.
        region->loaded = 0;
    }
    actorRegistry().loadingRegion = nullptr;
    // Deleted after the loop, because the destructor erases the region from the list walked there.
    delete s.defaultRegion;
    s.viewSeen = false;
}
