// The actor registry: every actor by name, by clone name and by serial,
// on-demand loading of actors from the game data, the parked copies of
// destroyed names, the collision candidates, the input-owner stack, and the
// process-wide values of actor creation (clone counters, depth counter,
// loading depth).
//
// Invariants:
// - byName holds every actor that exists, clones of a name in creation
//   order (with holes where clones went, never handed out); live holds the
//   same actors by serial.
// - While the names are open (from OpenNames to CloseNames, the life of
//   the game controller) the alive and defined names hold the codes 0..4
//   of the special names, which no actor replaces, and actors that exist;
//   while they are closed both are empty.
// - Walks that may run hooks go over snapshots (ActorRef lists).
// - Serials are never 0 and never registered twice; the collision actors
//   are live actors under their own serials.
// With the internal checks compiled in, registering checks its actor and
// CheckInvariants checks all of these over every actor.
#pragma once
#include "core/containers.h"
#include "core/never_destroyed.h"
#include "core/string.h"
#include "runtime/world/actor.h"
#include "runtime/data/game_definition.h"
#include <SDL.h>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

class Axis;

// What the actor index keeps per name.
struct stActorState {
    uint32_t offset = 0;  // absolute position of the actor's record
    uint8_t state = 0;
};

class ActorRegistry {
public:
    // The special names and the actors, by name and by clone name; values
    // of 4 or less are the codes of the special names.
    using NameMap = GlMap<vekString, Actor*, GlSpreadStringHash>;

    // The name maps begin with the special names' codes and follow the
    // actors from then on; closing them empties them.
    void OpenNames();
    void CloseNames();

    // Actors in view under one name, in order of entry, each found by its
    // serial. One that leaves leaves an empty reference in its place, so
    // that nothing shifts; the holes go when they outnumber the actors.
    struct VisionList {
        std::vector<ActorRef> order;
        std::unordered_map<uint32_t, size_t> at;  // serial -> place in order

        void Enter(Actor* actor);
        // False when the serial was not in view.
        bool Leave(uint32_t serial);
    };

    // Name lookup with special names, clone names and on-demand loading.
    Actor* GetActor(const vekString& name, bool aliveOnly = false, bool force = false, bool create = true);
    bool IsActorValid(const Actor* actor) const;
    bool SlotHolds(uint32_t slot, uint32_t serial) const
    {
        const std::vector<uint32_t>& serials = actorSlotSerials();
        return slot < serials.size() && serials[slot] == serial;
    }
    Actor* ActorBySerial(uint32_t serial) const;
    bool CanReceiveInput(Actor* actor) const;

    // Checks the invariants above (VEK_ASSERT); does nothing without the
    // internal checks. A walk over every actor and name.
    void CheckInvariants() const;

    void RegisterActor(Actor* actor);
    void ActorBecameAlive(Actor* actor);
    void UnregisterActor(Actor* actor);
    void AddCollisionActor(Actor* actor);
    void RemoveCollisionActor(Actor* actor);
    // By serial: the actor may be gone already.
    void RemoveCollisionActor(uint32_t serial) { collision.Remove(serial); }
    void ClearCollisionActors() { collision.Clear(); }
    uint32_t CollisionCount() const { return collision.Count(); }
    bool IsCollisionActor(uint32_t serial) const { return collision.Find(serial) != nullptr; }
    // The collision actors, in map order.
    std::vector<ActorRef> CollisionActors() const;

    bool ParkActor(Actor* actor);
    void DeleteParkedActors(bool force);
    uint32_t ParkedCount() const { return parked.Count(); }
    bool IsParked(const Actor* actor) const;

    uint32_t GetActorOffset(const vekString& name, bool force) const;
    // Whether DestroyActor marked the index entry of the actor's clone name.
    // Such an actor never comes alive again through a name: looked up or
    // loaded under its plain name, it is a hidden template that CreateActor
    // can copy.
    bool WasDestroyed(const Actor* actor) const;
    Actor* LoadActorFromGame(const vekString& name, bool force);
    // A record just read: in a packed game an actor created at start-up is
    // registered (unless it was destroyed), any other is a hidden template.
    void AdoptLoadedActor(Actor* actor);
    Actor* GetCloneByIndex(const vekString& name, int32_t index) const;
    Actor* FindViewActor() const;
    // Flag and index changes the per-name bookkeeping follows.
    void NoteDefined(Actor* actor, bool defined);
    void NoteCloneIndex(Actor* actor, int32_t oldIndex);
    // The largest clone index among the alive (or the defined) actors of
    // the name; false when there is none.
    bool HighestIndex(const vekString& name, bool alive, int32_t& index) const;

    // The clones of a name in creation order (null when none). Holds no
    // null until a clone of the name is destroyed (it leaves one behind):
    // walks that may run hooks copy it first.
    const GlDynArray<Actor*>* Clones(const vekString& name) const;
    int32_t CloneCount(const vekString& name) const
    {
        const NameEntry* entry = byName.Find(name);
        return entry ? entry->Count() : 0;
    }
    // Every actor, names in map order, clones in list order.
    std::vector<ActorRef> Snapshot() const;
    uint32_t LiveCount() const { return live.Count(); }

    // The input owner is the last of the stack.
    void PushInputOwner(Actor* actor);
    Actor* InputOwner() const;

    // Actors in the view by name, as the vision messages leave them.
    void EnterVision(Actor* actor);
    void LeaveVision(Actor* actor);
    // The actor of that name and serial, which may be gone already.
    void LeaveVision(const vekString& name, uint32_t serial);
    std::vector<ActorRef> InVision() const;
    // Changes whenever an actor enters or leaves the view.
    uint32_t VisionGeneration() const { return visionGeneration; }
    // The actors in view under one name, in order of entry.
    std::vector<ActorRef> InVisionOf(const vekString& name) const;
    // Calls f for each live actor in view. f must not create or destroy
    // actors, nor bring one into view or out of it: the lists it walks would
    // move under it.
    template <class F> void ForEachInVision(F f) const
    {
        for (GlMapCursor<vekString, VisionList, GlStringHash> it(inVision); !it.Done(); it.Next())
            for (const ActorRef& ref : it.Value().order)
                if (Actor* actor = ref.get()) f(actor);  // a hole's reference gives none
    }

    // Deletes every actor that is alive, and with withDefined the defined
    // ones too (never the world root and its frames).
    void DeleteActors(bool withDefined);
    // Each name's clone counter starts again from the highest clone index
    // of its defined actors; a name without one has no counter.
    void ResetCloneCounters();

    // Reading actor records: a name whose record is being read is not
    // loaded again (a parent cycle ends at the world root).
    bool BeginLoading(const vekString& name);
    bool IsLoading(const vekString& name) const { return loadingNames.Find(name) != nullptr; }
    void EndLoading(const vekString& name) { loadingNames.Remove(name); }
    // Another actor of the actor's name has that clone index.
    bool HasOtherClone(const Actor* actor, int32_t index) const;
    // After a record gave a clone index other than 0: the name maps know
    // the actor under its clone name, not under name.0.
    void RepairNames(Actor* actor);

    NameMap aliveNames, definedNames;
    // Where each actor name's record lies in the game data.
    GlMap<vekString, stActorState, GlStringHash> actorIndex;

    // The definition's shared animations, by key.
    std::vector<stSharedAnimation> sharedAnimations;
    const stSharedAnimation* FindSharedAnimation(const vekString& key) const;

    // Creation state.
    GlMap<vekString, int32_t, GlStringHash> cloneCounters;
    int32_t rootDepthCounter = 0;
    int32_t loadingDepth = 0;
    uint8_t regionActorsLoading = 0;
    RegionLoad* loadingRegion = nullptr;
    uint8_t deletingParked = 0;

    Axis* worldRoot = nullptr;
    Actor* viewActor = nullptr;  // forgotten when it goes
    // The actors the input dispatcher tracks; hovered and dragged are
    // forgotten when their actor goes, pressed stays set until the release.
    ActorRef hovered, dragged, pressed;

private:
    bool namesOpen = false;
    // Per name: the clones in creation order, each knowing its place
    // (Actor::cloneSlot). A destroyed clone leaves a hole (null) in its
    // place, so that no removal searches or shifts the others; the holes
    // go when they outnumber the clones and whenever the list is handed
    // out (Clones). The last place is never a hole.
    struct NameEntry {
        GlDynArray<Actor*> places;
        int32_t holes = 0;
        int32_t notAlive = 0;  // clones the registry does not count alive
        // No clone counted alive stands before aliveFrom, and none of the
        // others before notAliveFrom: where the searches for the first
        // ones start.
        int32_t aliveFrom = 0, notAliveFrom = 0;
        // The clone indexes of the alive and of the defined clones.
        std::multiset<int32_t> aliveIndexes, definedIndexes;

        int32_t Count() const { return places.Count() - holes; }
        void Add(Actor* actor);
        void CountAlive(Actor* actor);
        void Remove(Actor* actor);
        // The first clone counted alive (or not), null when none.
        Actor* First(bool alive);
        // Closes the holes; the places of the clones follow.
        void Compact();
    };
    // Clones() compacts the list it hands out.
    mutable GlMap<vekString, NameEntry, GlStringHash> byName;
    // The first clone of the name, in creation order, for which test holds.
    template <class Test> Actor* FirstCloneWhere(const vekString& name, Test test) const
    {
        if (const NameEntry* entry = byName.Find(name))
            for (int32_t i = 0; i < entry->places.Count(); ++i)
                if (Actor* actor = entry->places.At(i))
                    if (test(actor)) return actor;
        return nullptr;
    }
    GlMap<uint32_t, Actor*, GlNumberHash<uint32_t>> live;
    GlMap<const Actor*, uint32_t, GlPointerHash<const Actor*>> serials;
    GlMap<uint32_t, Actor*, GlNumberHash<uint32_t>> collision;
    GlMap<uint32_t, uint32_t, GlNumberHash<uint32_t>> parked;  // serial -> game-clock time
    GlMap<vekString, VisionList, GlStringHash> inVision;
    uint32_t visionGeneration = 0;
    GlMap<vekString, uint8_t, GlStringHash> loadingNames;  // records being read: a parent cycle stops here
    std::vector<ActorRef> inputOwners;
    // The free slots of actorSlotSerials.
    std::vector<uint32_t> freeSlots;
};

// The one registry, made before main and never destroyed.
extern NeverDestroyed<ActorRegistry> theActorRegistry;
inline ActorRegistry& actorRegistry()
{
    return theActorRegistry.value;
}

// The reader of the actor records that definitions below version 9 hold in
// place (the definition reader's actor hook). A start-up actor it reads
// other than the view is left with create pending, for the start of game
// mode (GameControl::FireOwedCreateEvents).
bool loadOldActorRecord(SDL_RWops* stream, uint32_t version);
