/*
 * Keeps the index of the world's actors and finds them by name, serial, clone index, collision or
 * vision. RegisterActor lists a new actor, ActorBecameAlive moves it from the defined names to the
 * alive ones, and UnregisterActor takes it out, sometimes leaving a parked copy of a name's last
 * clone. Clones of a name share a list whose holes are squeezed out later. GetActor searches the
 * name maps, then may clone an actor or read its record through Actor::Load. The maps also hold
 * small codes in place of pointers, so isActorCode must be asked before a result is dereferenced.
 */
#include "runtime/world/actor_registry.h"
#include "core/check.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/data/game_data.h"
#include "runtime/data/game_state.h"
#include "runtime/world/text.h"
#include "sprite/image.h"
#include <algorithm>

namespace {

using NameMap = ActorRegistry::NameMap;

// The special names, with the codes that stand where actor pointers go.
const struct {
    // Several names may share a code: "collide" and "Collide Actor" both give 4. The codes are
    // cast to Actor* and must never be dereferenced.
    const char* name;
    uintptr_t code;
} kSpecialNames[] = {
    {"Event Actor", 1}, {"Collide Actor", 4}, {"Creator Actor", 3}, {"Parent Actor", 2}, {"", 0},
    {"collide", 4},     {"creator", 3},       {"parent", 2},
};

// Removes the entry when it points at the actor (codes stay).
void removeIfPointsAt(NameMap& map, const vekString& key, const Actor* actor)
{
    // The pointer is compared because the name may have passed to another clone, whose entry has
    // to stay.
    Actor** entry = map.Find(key);
    if (entry && *entry == actor) map.Remove(key);
}

// Sets an entry unless it holds a special name's code.
void enter(NameMap& map, const vekString& key, Actor* actor)
{
    if (Actor** entry = map.Find(key)) {
        if (!isActorCode(*entry)) *entry = actor;
        return;
    }
    map.Add(key, actor);
}

void removeName(NameMap& map, const vekString& key)
{
    Actor** entry = map.Find(key);
    if (entry && !isActorCode(*entry)) map.Remove(key);
}

}  // namespace

// Holds the serial of the actor in each slot, and 0 for a free slot.
NeverDestroyed<std::vector<uint32_t>> theActorSlotSerials;
NeverDestroyed<ActorRegistry> theActorRegistry;

// A new clone counts as not alive until CountAlive moves it, even if its alive flag is already
// set.
void ActorRegistry::NameEntry::Add(Actor* actor)
{
    actor->cloneSlot = places.PushBack(actor);
    ++notAlive;
    // notAliveFrom is the lowest place where a clone that is not alive can be. It may lie past the
    // end after the list was trimmed: with 5 stored and the new clone at place 3, it must come
    // back to 3 or First would miss the clone.
    notAliveFrom = std::min(notAliveFrom, actor->cloneSlot);
    if (actor->Has(ACTOR_DEFINED)) definedIndexes.insert(actor->CloneIndex());
}

// Must run once per clone, since it lowers notAlive each time; ActorBecameAlive tests countedAlive
// first. notAliveFrom may stay, because First steps over clones of the other kind.
void ActorRegistry::NameEntry::CountAlive(Actor* actor)
{
    actor->countedAlive = true;
    --notAlive;
    aliveFrom = std::min(aliveFrom, actor->cloneSlot);
    aliveIndexes.insert(actor->CloneIndex());
}

// Leaves a hole instead of shifting the list, so the other clones keep their cloneSlot.
void ActorRegistry::NameEntry::Remove(Actor* actor)
{
    const int32_t slot = actor->cloneSlot;
    // An actor that is not in the list, or was already taken out and has slot -1, changes nothing.
    if (slot < 0 || slot >= places.Count() || places.At(slot) != actor) return;
    places.At(slot) = nullptr;
    ++holes;
    actor->cloneSlot = -1;
    // Trimming the end keeps the last place filled. UnregisterActor relies on this when it takes
    // the last place as the last clone.
    while (places.Count() > 0 && !places.At(places.Count() - 1)) {
        places.Remove(places.Count() - 1);
        --holes;
    }
    // The list is squeezed only when holes outnumber clones, which spreads the cost over many
    // removals. Of 10 places, 5 holes are left alone and a sixth triggers it.
    if (holes > Count()) Compact();
    // One element is erased through its iterator. Erasing by value would also drop other clones
    // with the same index.
    if (actor->countedAlive)
        aliveIndexes.erase(aliveIndexes.find(actor->CloneIndex()));
    else
        --notAlive;
    if (actor->Has(ACTOR_DEFINED)) definedIndexes.erase(definedIndexes.find(actor->CloneIndex()));
}

// Moves the stored starting place forward as it searches, so places already passed are not
// searched again. This holds because Add and CountAlive pull it back when a clone of that kind
// appears earlier.
Actor* ActorRegistry::NameEntry::First(bool alive)
{
    int32_t& from = alive ? aliveFrom : notAliveFrom;
    for (; from < places.Count(); ++from) {
        Actor* actor = places.At(from);
        if (actor && actor->countedAlive == alive) return actor;
    }
    return nullptr;
}

// Closes the holes, keeps the order and gives each clone its new place. An alive clone at 0, a
// hole at 1 and one not alive at 2 become places 0 and 1, with aliveFrom 0 and notAliveFrom 1.
void ActorRegistry::NameEntry::Compact()
{
    int32_t kept = 0;
    aliveFrom = notAliveFrom = -1;
    for (int32_t i = 0; i < places.Count(); ++i)
        if (Actor* actor = places.At(i)) {
            int32_t& first = actor->countedAlive ? aliveFrom : notAliveFrom;
            if (first < 0) first = kept;
            actor->cloneSlot = kept;
            places.At(kept++) = actor;
        }
    places.SetCount(kept);
    holes = 0;
    // With no clone of a kind, its search starts at the end and finds nothing.
    if (aliveFrom < 0) aliveFrom = kept;
    if (notAliveFrom < 0) notAliveFrom = kept;
}

// The codes go in first, and enter and removeName leave them alone afterwards, so an actor that
// bears a special name cannot displace one. Actors registered while names were closed are not
// added here.
void ActorRegistry::OpenNames()
{
    namesOpen = true;
    for (const auto& special : kSpecialNames) {
        Actor* code = reinterpret_cast<Actor*>(special.code);
        aliveNames.Add(vekString(special.name), code);
        definedNames.Add(vekString(special.name), code);
    }
}

// The record offsets go too, so LoadActorFromGame finds nothing until the index is filled again.
void ActorRegistry::CloseNames()
{
    namesOpen = false;
    aliveNames.Clear();
    definedNames.Clear();
    actorIndex.Clear();
}

// Looks among the alive names if asked to, then among the defined ones, and last in the game data
// when create is set. The result may be a special code, and null means not found.
Actor* ActorRegistry::GetActor(const vekString& name, bool aliveOnly, bool force, bool create)
{
    if (!namesOpen) return nullptr;
    Actor* result = nullptr;
    // In a packed game, and while region actors load, alive actors come first even if the caller
    // did not ask for that.
    const bool searchAlive = aliveOnly || gameState.packedGame || regionActorsLoading;
    if (searchAlive) {
        Actor** entry = aliveNames.Find(name);
        if (entry && *entry) result = *entry;
    }
    if (!result) {
        Actor** entry = definedNames.Find(name);
        Actor* defined = entry ? *entry : nullptr;
        // When the alive names were not searched, the defined actor is the answer as it stands. A
        // special code is passed through in both cases.
        if (defined && (!searchAlive || isActorCode(defined))) {
            result = defined;
        } else if (defined) {
            // Only a defined actor was found although an alive one was wanted. One not created at
            // the start is handed out hidden. A start-up actor needs a usable record offset: if
            // its clone is marked destroyed it is handed out hidden too, otherwise a clone of it
            // is made. Without an offset the answer is null.
            const bool atStart = defined->Has(ACTOR_CREATED_AT_START);
            const uint32_t offset = atStart ? GetActorOffset(name, force) : 0;
            if (!atStart || (offset && WasDestroyed(defined))) {
                defined->GetImage()->SetVisible(0);
                result = defined;
            } else if (offset) {
                // A name with a dot, such as "enemy.3", asks for one particular clone, which is
                // made with the defined actor's position cut to whole numbers. A plain name passes
                // 0, 0.
                if (name.ContainsDot())
                    result = Actor::Clone(defined, false, true, truncToInt32(defined->vars->x),
                                          truncToInt32(defined->vars->y), false, true);
                else
                    result = Actor::Clone(defined, false, false, 0, 0, false, false);
            }
            // A failed clone ends the search here, and the game data is not tried.
            if (!result) return nullptr;
        }
    }
    if (!result && create && (gameState.packedGame || !inGameMode())) {
        // A plain "enemy" is tried as "enemy.0" first and then as "enemy". A name that already has
        // a dot is tried only as given.
        if (!name.ContainsDot()) result = LoadActorFromGame(name + ".0", force);
        if (!result) result = LoadActorFromGame(name, force);
    }
    if (result && !isActorCode(result) && regionActorsLoading) result->JoinLoadingRegion();
    return result;
}

void ActorRegistry::CheckInvariants() const
{
#if VEK_CHECKS
    // The check counts the clones of all names and compares the sum with both serial maps, so an
    // actor missing from one of them shows up.
    uint32_t listed = 0;
    for (GlMapCursor<vekString, NameEntry, GlStringHash> it(byName); !it.Done(); it.Next()) {
        const NameEntry& entry = it.Value();
        int32_t present = 0, notAliveCount = 0, aliveCount = 0, definedCount = 0;
        for (int32_t i = 0; i < entry.places.Count(); ++i) {
            Actor* actor = entry.places.At(i);
            if (!actor) continue;
            ++present;
            VEK_ASSERT(actor->cloneSlot == i && actor->Name() == it.Key());
            VEK_ASSERT(ActorBySerial(actor->Serial()) == actor);
            if (actor->countedAlive)
                ++aliveCount;
            else
                ++notAliveCount;
            if (actor->Has(ACTOR_DEFINED)) ++definedCount;
        }
        // A name without clones must not keep an entry, hence the test for more than zero.
        VEK_ASSERT(present == entry.Count() && present > 0);
        VEK_ASSERT(notAliveCount == entry.notAlive && size_t(aliveCount) == entry.aliveIndexes.size());
        VEK_ASSERT(size_t(definedCount) == entry.definedIndexes.size());
        VEK_ASSERT(entry.places.Count() == 0 || entry.places.At(entry.places.Count() - 1));
        listed += uint32_t(present);
    }
    // Parked copies are listed under their names as well.
    VEK_ASSERT(listed == live.Count() && live.Count() == serials.Count());
    for (GlMapCursor<uint32_t, Actor*, GlNumberHash<uint32_t>> it(collision); !it.Done(); it.Next())
        VEK_ASSERT(it.Value()->Serial() == it.Key() && ActorBySerial(it.Key()) == it.Value());
    for (const NameMap* names : {&aliveNames, &definedNames})
        for (GlMapCursor<vekString, Actor*, GlSpreadStringHash> it(*names); !it.Done(); it.Next())
            VEK_ASSERT(isActorCode(it.Value()) || IsActorValid(it.Value()));
    if (namesOpen)
        for (const auto& special : kSpecialNames) {
            Actor* const* code = aliveNames.Find(vekString(special.name));
            VEK_ASSERT(code && *code == reinterpret_cast<Actor*>(special.code));
        }
#endif
}

// Only the address is looked up and the actor is not touched, so the pointer may be stale. A new
// actor at the same address passes as well; the serial tells them apart.
bool ActorRegistry::IsActorValid(const Actor* actor) const
{
    return actor && serials.Find(actor) != nullptr;
}

Actor* ActorRegistry::ActorBySerial(uint32_t serial) const
{
    Actor* const* found = live.Find(serial);
    return found ? *found : nullptr;
}

// Without an input owner everyone may receive input. Otherwise the actor must be the owner or have
// it among its parents, and the climb stops at a code, which has no parent to read.
bool ActorRegistry::CanReceiveInput(Actor* actor) const
{
    Actor* owner = InputOwner();
    if (!owner) return true;
    for (Actor* a = actor; a && !isActorCode(a); a = a->Parent())
        if (a == owner) return true;
    return false;
}

// Enters the actor in the name's list, in both serial maps and in a slot. Only an actor that is
// not alive gets its names here; ActorBecameAlive enters those of the others.
void ActorRegistry::RegisterActor(Actor* actor)
{
    // Zero is reserved for free slots, so no actor may have it as its serial.
    VEK_ASSERT(actor->Serial() != 0 && !live.Find(actor->Serial()) && !serials.Find(actor));
    byName.FindOrAdd(actor->Name())->Add(actor);
    live.Add(actor->Serial(), actor);
    serials.Add(actor, actor->Serial());
    std::vector<uint32_t>& slots = actorSlotSerials();
    // The slot freed last is used first, and the table grows only when none is free.
    if (freeSlots.empty()) {
        actor->slot = uint32_t(slots.size());
        slots.push_back(actor->Serial());
    } else {
        actor->slot = freeSlots.back();
        freeSlots.pop_back();
        slots[actor->slot] = actor->Serial();
    }
    if (!actor->Has(ACTOR_ALIVE) && namesOpen) {
        // The newest actor takes over the plain name, while its clone key stays its own unless
        // another clone has the same key.
        enter(definedNames, actor->cloneKey, actor);
        enter(definedNames, actor->Name(), actor);
    }
}

// Expects the alive flag to be set already and does nothing without it. May be called again for
// the same actor: the count is guarded and the map entries are only written anew.
void ActorRegistry::ActorBecameAlive(Actor* actor)
{
    if (!actor->Has(ACTOR_ALIVE)) return;
    // A parked copy that comes alive again is a live actor, not a parked one.
    parked.Remove(actor->Serial());
    NameEntry* entry = byName.Find(actor->Name());
    if (!entry) return;
    // Registering an actor that is alive already changes no count.
    if (!actor->countedAlive) entry->CountAlive(actor);
    if (!namesOpen) return;
    NameMap& alive = aliveNames;
    NameMap& defined = definedNames;
    const vekString& cloneName = actor->cloneKey;
    enter(alive, cloneName, actor);
    enter(alive, actor->Name(), actor);
    removeIfPointsAt(defined, cloneName, actor);
    removeIfPointsAt(defined, actor->Name(), actor);
    // The plain name may have just lost its defined entry, so the first remaining clone that is
    // not alive takes it.
    if (entry->notAlive > 0)
        if (Actor* first = entry->First(false)) enter(defined, actor->Name(), first);
}

// Must be called before the flag changes, because it compares the new value with the old flag.
// After the change it would find no difference and leave definedIndexes out of step.
void ActorRegistry::NoteDefined(Actor* actor, bool defined)
{
    NameEntry* entry = serials.Find(actor) ? byName.Find(actor->Name()) : nullptr;
    if (!entry || defined == actor->Has(ACTOR_DEFINED)) return;
    if (defined)
        entry->definedIndexes.insert(actor->CloneIndex());
    else
        entry->definedIndexes.erase(entry->definedIndexes.find(actor->CloneIndex()));
}

// Must be called after the index has changed: it takes out oldIndex and puts in the current one.
void ActorRegistry::NoteCloneIndex(Actor* actor, int32_t oldIndex)
{
    NameEntry* entry = serials.Find(actor) ? byName.Find(actor->Name()) : nullptr;
    if (!entry) return;
    // An actor may be in either set, in both or in none. Erasing from a set that does not hold it
    // would use an invalid iterator.
    for (auto* indexes : {actor->countedAlive ? &entry->aliveIndexes : nullptr,
                          actor->Has(ACTOR_DEFINED) ? &entry->definedIndexes : nullptr}) {
        if (!indexes) continue;
        indexes->erase(indexes->find(oldIndex));
        indexes->insert(actor->CloneIndex());
    }
}

// The set is sorted and may hold duplicates: 0, 2, 2, 5 gives 5. When nothing is found, index is
// left unchanged.
bool ActorRegistry::HighestIndex(const vekString& name, bool alive, int32_t& index) const
{
    const NameEntry* entry = byName.Find(name);
    const std::multiset<int32_t>* indexes = entry ? (alive ? &entry->aliveIndexes : &entry->definedIndexes) : nullptr;
    if (!indexes || indexes->empty()) return false;
    index = *indexes->rbegin();
    return true;
}

// The input references go first, then the name's list with possible parking, then the serials and
// slot, and last the name maps. The actor must still be intact, since its name, key and serial are
// read throughout.
void ActorRegistry::UnregisterActor(Actor* actor)
{
    // 1, 2. Input.
    inputOwners.erase(
        std::remove_if(inputOwners.begin(), inputOwners.end(),
                       [&](const ActorRef& r) { return r.actor == actor && r.serial == actor->Serial(); }),
        inputOwners.end());
    if (hovered.actor == actor) hovered = ActorRef();
    if (dragged.actor == actor) dragged = ActorRef();
    // The pressed actor's reference stays until the release, which it
    // swallows when its actor is gone.
    if (viewActor == actor) viewActor = nullptr;

    // 3. The name's list; the last clone of a name may leave a parked copy.
    const vekString& name = actor->Name();
    NameEntry* entry = byName.Find(name);
    if (entry) {
        entry->Remove(actor);
        // Parking adds to the registry: the entry is not used after it.
        if (entry->Count() == 0) {
            // ParkActor makes a clone that registers under the same name and so refills the list.
            // Only when nothing was parked is the name dropped.
            entry = nullptr;
            if (!ParkActor(actor)) byName.Remove(name);
        }
    }
    // 4.
    parked.Remove(actor->Serial());
    live.Remove(actor->Serial());
    serials.Remove(actor);
    // The slot is freed only while it still holds this serial, so the same slot cannot enter
    // freeSlots twice.
    if (SlotHolds(actor->slot, actor->Serial())) {
        actorSlotSerials()[actor->slot] = 0;
        freeSlots.push_back(actor->slot);
    }
    collision.Remove(actor->Serial());
    // CloseNames has already emptied the maps, so there is nothing to mend.
    if (!namesOpen) return;

    // 5, 6. The name maps; entry is set while other clones remain.
    const vekString& cloneName = actor->cloneKey;
    NameMap& alive = aliveNames;
    removeIfPointsAt(alive, cloneName, actor);
    if (entry) {
        // The first alive clone, else the last one.
        Actor* chosen = entry->First(true);
        // The plain name has to lead to a clone that still exists. The last place is never a hole,
        // thanks to the trimming in NameEntry::Remove.
        enter(alive, name, chosen ? chosen : entry->places.At(entry->places.Count() - 1));
    } else {
        removeName(alive, name);
    }
    NameMap& defined = definedNames;
    removeIfPointsAt(defined, cloneName, actor);
    if (entry) {
        // The count is tested first to avoid a search that cannot succeed.
        Actor* chosen = entry->notAlive > 0 ? entry->First(false) : nullptr;
        if (chosen)
            enter(defined, name, chosen);
        else
            removeIfPointsAt(defined, name, actor);
    } else {
        removeName(defined, name);
    }
}

void ActorRegistry::AddCollisionActor(Actor* actor)
{
    collision.Add(actor->Serial(), actor);
}

void ActorRegistry::RemoveCollisionActor(Actor* actor)
{
    RemoveCollisionActor(actor->Serial());
}

// Makes a copy of a name's last clone and notes the time, so that the name can be used for a while
// without reading its record again. False means that no copy was made and the caller should drop
// the name.
bool ActorRegistry::ParkActor(Actor* actor)
{
    // Never while the game's actors are cleared: copies made then would
    // outlive the reset.
    if (!gameState.packedGame || !inGameMode() || deletingParked || gameState.clearingActors) return false;
    Actor* copy = Actor::Clone(actor, true, false, 0, 0, true, false);
    if (!copy) return false;
    parked.Add(copy->Serial(), worldServices().gameClock());
    return true;
}

bool ActorRegistry::IsParked(const Actor* actor) const
{
    return actor && parked.Find(actor->Serial()) != nullptr;
}

void ActorRegistry::DeleteParkedActors(bool force)
{
    // Deleting a parked copy leads through UnregisterActor back to ParkActor, which would park a
    // new copy if this flag were not set.
    deletingParked = 1;
    // Forcing moves the clock 100000 ahead, so each copy looks older than the limit of 30000.
    const uint32_t now = worldServices().gameClock() + (force ? 100000u : 0u);
    // Collected first, because each deletion removes an entry from the map under the cursor.
    std::vector<ActorRef> expired;
    for (GlMapCursor<uint32_t, uint32_t, GlNumberHash<uint32_t>> it(parked); !it.Done(); it.Next())
        if (now - it.Value() > 30000u) expired.push_back(ActorRef(ActorBySerial(it.Key())));
    // Going through the reference yields null for a copy that disappeared along with an earlier
    // one.
    for (const ActorRef& ref : expired) delete ref.get();
    deletingParked = 0;
}

// Zero means that there is no record to read. An actor whose state is set counts as having none
// unless force is given.
uint32_t ActorRegistry::GetActorOffset(const vekString& name, bool force) const
{
    const stActorState* state = actorIndex.Find(name);
    if (!state || (state->state && !force)) return 0;
    return state->offset;
}

// Looked up under the clone name and not the plain name, so each clone has its own state.
bool ActorRegistry::WasDestroyed(const Actor* actor) const
{
    const stActorState* state = actorIndex.Find(vekString(actor->CloneName()));
    return state && state->state;
}

Actor* ActorRegistry::LoadActorFromGame(const vekString& name, bool force)
{
    SDL_RWops* stream = gameData.gameStream;
    const uint32_t offset = GetActorOffset(name, force);
    if (!stream || !offset) return nullptr;
    // This may run in the middle of another record, when Actor::Load fetches a parent. The
    // position is put back after success and failure alike, so the outer read goes on where it
    // was.
    const int position = SDL_RWtell(stream);
    if (SDL_RWseek(stream, int(offset), RW_SEEK_SET) < 0) return nullptr;
    Actor* actor = Actor::Load(stream, gameData.dataVersion);
    SDL_RWseek(stream, position, RW_SEEK_SET);
    if (actor) AdoptLoadedActor(actor);
    return actor;
}

// In a packed game, a start-up actor that was not destroyed is registered, and only then may its
// text take the input that LoadBody held back. Any other stays as a hidden template.
void ActorRegistry::AdoptLoadedActor(Actor* actor)
{
    if (!gameState.packedGame) return;
    if (actor->Has(ACTOR_CREATED_AT_START) && !WasDestroyed(actor)) {
        actor->Register();
        if (Text* text = actor->CurrentText()) text->TakeInput();
    } else {
        actor->GetImage()->SetVisible(0);
    }
}

// False only when the record could not be read, so the caller knows the stream can no longer be
// relied on.
bool loadOldActorRecord(SDL_RWops* stream, uint32_t version)
{
    Actor* actor = Actor::Load(stream, version);
    if (!actor) return false;
    actorRegistry().AdoptLoadedActor(actor);
    // Read before game mode, a start-up actor owes its Create Actor event
    // to the start of the game (the view has its own).
    if (actor->Has(ACTOR_ALIVE) && !actor->Has(ACTOR_IS_VIEW)) actor->Set(ACTOR_CREATE_PENDING, true);
    return true;
}

Actor* ActorRegistry::GetCloneByIndex(const vekString& name, int32_t index) const
{
    return FirstCloneWhere(name, [&](const Actor* a) { return a->CloneIndex() == index; });
}

Actor* ActorRegistry::FindViewActor() const
{
    return FirstCloneWhere("view", [](const Actor* a) { return a->Has(ACTOR_DEFINED) && a->Has(ACTOR_IS_VIEW); });
}

// Closes the holes first, so the caller meets no null places. The pointer leads into the live
// list: making or deleting a clone of this name changes it, and loops that do so need Snapshot.
const GlDynArray<Actor*>* ActorRegistry::Clones(const vekString& name) const
{
    NameEntry* entry = byName.Find(name);
    if (!entry || entry->Count() == 0) return nullptr;
    if (entry->holes > 0) entry->Compact();
    return &entry->places;
}

// Returns references rather than pointers, so a caller can delete actors while going through the
// list and still see which ones are gone.
std::vector<ActorRef> ActorRegistry::Snapshot() const
{
    std::vector<ActorRef> all;
    all.reserve(live.Count());
    for (GlMapCursor<vekString, NameEntry, GlStringHash> it(byName); !it.Done(); it.Next()) {
        const GlDynArray<Actor*>& places = it.Value().places;
        for (int32_t i = 0; i < places.Count(); ++i)
            if (Actor* actor = places.At(i)) all.emplace_back(actor);
    }
    return all;
}

// Owners form a stack and the last one counts. When it is unregistered its references are removed,
// and the owner before it takes over again.
void ActorRegistry::PushInputOwner(Actor* actor)
{
    inputOwners.emplace_back(actor);
}

Actor* ActorRegistry::InputOwner() const
{
    return inputOwners.empty() ? nullptr : inputOwners.back().get();
}

void ActorRegistry::VisionList::Enter(Actor* actor)
{
    // The map gives each serial its place in order. An actor already listed is not added a second
    // time and keeps its earlier place.
    if (!at.emplace(actor->Serial(), order.size()).second) return;
    order.emplace_back(actor);
}

bool ActorRegistry::VisionList::Leave(uint32_t serial)
{
    auto found = at.find(serial);
    if (found == at.end()) return false;
    // The place is blanked and not removed, because the places of the later actors are stored in
    // the map.
    order[found->second] = ActorRef();
    at.erase(found);
    // Squeezed once blanks outnumber actors: with 5 places and 2 actors left, 3 > 2 closes the
    // gaps and writes the new places into the map.
    if (order.size() - at.size() <= at.size()) return true;
    size_t kept = 0;
    for (const ActorRef& ref : order)
        if (ref.actor) {
            at[ref.serial] = kept;
            order[kept++] = ref;
        }
    order.resize(kept);
    return true;
}

void ActorRegistry::EnterVision(Actor* actor)
{
    if (!IsActorValid(actor)) return;
    // The generation also rises when the actor was in the list before, so a new number does not
    // prove that the list changed.
    ++visionGeneration;
    inVision.FindOrAdd(actor->Name())->Enter(actor);
}

void ActorRegistry::LeaveVision(Actor* actor)
{
    LeaveVision(actor->Name(), actor->Serial());
}

// Takes name and serial, so it also works when the actor itself no longer exists.
void ActorRegistry::LeaveVision(const vekString& name, uint32_t serial)
{
    VisionList* list = inVision.Find(name);
    if (!list) return;
    ++visionGeneration;
    // An emptied list is dropped, so names out of vision take no room in the map.
    if (list->Leave(serial) && list->at.empty()) inVision.Remove(name);
}

namespace {

void appendInView(std::vector<ActorRef>& all, const std::vector<ActorRef>& order)
{
    for (const ActorRef& ref : order)
        if (ref.actor) all.push_back(ref);
}

}  // namespace

// Actors of one name come in the order they entered, while the order of the names is that of the
// map.
std::vector<ActorRef> ActorRegistry::InVision() const
{
    std::vector<ActorRef> all;
    for (GlMapCursor<vekString, VisionList, GlStringHash> it(inVision); !it.Done(); it.Next())
        appendInView(all, it.Value().order);
    return all;
}

std::vector<ActorRef> ActorRegistry::InVisionOf(const vekString& name) const
{
    std::vector<ActorRef> all;
    if (const VisionList* list = inVision.Find(name)) appendInView(all, list->order);
    return all;
}

std::vector<ActorRef> ActorRegistry::CollisionActors() const
{
    std::vector<ActorRef> all;
    for (GlMapCursor<uint32_t, Actor*, GlNumberHash<uint32_t>> it(collision); !it.Done(); it.Next())
        all.push_back(ActorRef(it.Value()));
    return all;
}

// Works from a snapshot, because deleting changes the lists, and asks each reference again,
// because one deletion may take other actors with it. The world root and its events canvas are
// spared.
void ActorRegistry::DeleteActors(bool withDefined)
{
    Actor* root = worldRootActor();
    Actor* canvas = worldRoot ? worldRoot->EventsCanvas() : nullptr;
    for (const ActorRef& ref : Snapshot()) {
        Actor* actor = ref.get();
        if (!actor || actor == root || actor == canvas) continue;
        // An actor that is not alive goes only when withDefined is set and it is marked as
        // defined.
        if (actor->Has(ACTOR_ALIVE) || (withDefined && actor->Has(ACTOR_DEFINED))) delete actor;
    }
}

// Counters start again from the highest defined index: defined clones 0 and 3 give 3, whatever the
// alive ones have. A name without defined clones gets no counter.
void ActorRegistry::ResetCloneCounters()
{
    cloneCounters.Clear();
    for (GlMapCursor<vekString, NameEntry, GlStringHash> it(byName); !it.Done(); it.Next()) {
        int32_t index = 0;
        if (HighestIndex(it.Key(), false, index)) cloneCounters.Add(it.Key(), index);
    }
}

// True makes the caller responsible for EndLoading. False means that an outer load holds the name,
// and the caller must leave the mark in place.
bool ActorRegistry::BeginLoading(const vekString& name)
{
    if (IsLoading(name)) return false;
    loadingNames.Add(name, 1);
    return true;
}

bool ActorRegistry::HasOtherClone(const Actor* actor, int32_t index) const
{
    return FirstCloneWhere(actor->Name(), [&](const Actor* a) { return a != actor && a->CloneIndex() == index; }) !=
           nullptr;
}

// Called once the true index is known. If "enemy" turns out to be clone 3, its entries under
// "enemy.0" are removed, the real clone 0 gets that name back unless it is alive, and the actor is
// entered under its own key and the plain name.
void ActorRegistry::RepairNames(Actor* actor)
{
    if (!namesOpen) return;
    const vekString first = actor->Name() + ".0";
    removeIfPointsAt(definedNames, first, actor);
    removeIfPointsAt(aliveNames, first, actor);
    // The actor took that entry from the clone that really is the first
    // one while it was made: the entry is that clone's again.
    if (Actor* zero = GetCloneByIndex(actor->Name(), 0); zero && !zero->Has(ACTOR_ALIVE))
        enter(definedNames, first, zero);
    if (actor->Has(ACTOR_ALIVE)) return;
    enter(definedNames, actor->cloneKey, actor);
    enter(definedNames, actor->Name(), actor);
}

// A plain search in which the first match wins. The pointer leads into the registry's own list and
// is meant for use at once.
const stSharedAnimation* ActorRegistry::FindSharedAnimation(const vekString& key) const
{
    for (const stSharedAnimation& a : sharedAnimations)
        if (a.key == key) return &a;
    return nullptr;
}
