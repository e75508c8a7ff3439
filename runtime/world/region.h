// Regions: rectangles of the world, each with the clone names of the actors
// placed in it. While a region meets the view its actors are loaded and
// take part in the game; once it stops meeting the view, its actors that
// belong to no other region and are out of sight are deleted through the
// deferred messages. A game without regions gets the default region, which
// covers -256000 ... 256000 on both axes.
//
// Invariants:
// - An actor is in a region's actor set exactly when the region is in the
//   actor's regions; both sides change together, and a dying actor or
//   region leaves the other side, so neither holds a stale pointer. The
//   set holds actors by serial.
// - The set of regions holds every region that exists, in creation order.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include "runtime/world/actor.h"
#include "runtime/data/game_definition.h"
#include <map>
#include <vector>

class RegionLoad : public Actor {
public:
    RegionLoad();
    ~RegionLoad() override;

    // One record of the game definition.
    void Load(const stRegionRecord& record);
    // Every existing region goes; then one region per record.
    static void LoadAll(const std::vector<stRegionRecord>& records);
    static void DeleteAll();
    static RegionLoad* CreateDefault();
    static RegionLoad* DefaultRegion();
    static const std::vector<RegionLoad*>& All();

    // Once per frame tick in game mode: regions that stopped meeting the
    // view unload, those that started load.
    static void UpdateAll();
    static void LoadActors(RegionLoad* region);
    static void FireCreateEvents(RegionLoad* region);
    static void UnloadActors(RegionLoad* region);
    static void TransferSharedActors(RegionLoad* previous);
    static void ForgetActors(RegionLoad* region);
    // Leaving game mode: every region forgets its actors and unloads, the
    // default region goes.
    static void ClearAll();

    void AddName(const vekString& cloneName);
    const std::vector<vekString>& Names() const { return names; }
    // Both sides of the membership (see the invariants).
    void AddActor(Actor* actor);
    void RemoveActor(Actor* actor);
    size_t ActorCount() const { return actors.size(); }
    bool Holds(const Actor* actor) const { return actors.count(actor->Serial()) != 0; }
    bool Loaded() const { return loaded != 0; }

private:
    // The region's rectangle in world (root object) coordinates; false
    // when its frame is empty, which meets no view.
    bool WorldRect(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom);
    std::vector<ActorRef> LiveActors() const;

    std::vector<vekString> names;
    GlMap<vekString, uint8_t, GlStringHash> nameSet;
    std::map<uint32_t, ActorRef> actors;  // by serial, in creation order
    uint8_t loaded = 0;
};
