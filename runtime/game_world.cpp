/*
 * Carries out the steps the game controller asks for while it loads, resets and switches mode,
 * mostly by a call into the actor registry, the regions, the path store or the controller's input
 * tables. Callers go through gameWorld(), whose pointer is never null: it starts at, and falls
 * back to, a plain GameWorld that runs these same bodies. Apart from that pointer, the state lives
 * in those other parts.
 */
#include "runtime/game_world.h"
#include "pathfind/geo_path_finder.h"
#include "pathfind/path_requests.h"
#include "runtime/actor_kinds.h"
#include "runtime/actor_messages.h"
#include "runtime/actor_wiring.h"
#include "runtime/path_store.h"
#include "runtime/actor_sequences.h"
#include "runtime/actor_registry.h"
#include "runtime/collisions.h"
#include "runtime/gamecontrol.h"
#include "runtime/region.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include <set>

namespace {

GameWorld idleWorld;
GameWorld* current = &idleWorld;

} // namespace

GameWorld& gameWorld()
{
    return *current;
}

// The caller keeps ownership and must set another world or null before deleting its object.
void setGameWorld(GameWorld* world)
{
    current = world ? world : &idleWorld;
}

void GameWorld::setSharedAnimations(const std::vector<stSharedAnimation>& animations)
{
    actorRegistry().sharedAnimations = animations;
}

void GameWorld::setRootDepth(int32_t depth)
{
    actorRegistry().rootDepthCounter = depth;
}

void GameWorld::clearCollisionActors()
{
    actorRegistry().ClearCollisionActors();
    clearInCollision();
}

void GameWorld::loadAllObjects()
{
    // A clone is indexed under its bare name too: each record once.
    GameControl* gc = gameControl;
    if (!gc) return;
    // Entries that share an offset are one record: two names at offset 400 load once, under
    // whichever name the cursor meets first. Names are gathered before loading, so that no actor
    // is loaded in the middle of the walk over the index.
    std::set<uint32_t> loaded;
    std::vector<vekString> names;
    for (GlMapCursor<vekString, stActorState, GlStringHash> it(gc->actorIndex); !it.Done(); it.Next())
        if (loaded.insert(it.Value().offset).second) names.push_back(it.Key());
    for (const vekString& name : names) actorRegistry().LoadActorFromGame(name, false);
}

void GameWorld::defineTimer(const stTimerRecord& timer)
{
    defineGameTimer(timer);
}

void GameWorld::deletePaths()
{
    pathStore().DeleteAll();
}

void GameWorld::destroyPathFinders()
{
    GeoPathFinder::DestroyAll();
}

void GameWorld::applyActorMessages()
{
    processActorMessages(actorMessageSink());
}

void GameWorld::clearPathRequests()
{
    // Requests go first, so none is left waiting for a finder that is gone.
    gamePathRequests().ClearPathRequests();
    GeoPathFinder::DestroyAll();
}

void GameWorld::deleteActors(bool withDefined)
{
    actorRegistry().DeleteActors(withDefined);
}

void GameWorld::createViewActor()
{
    if (!krEngine || actorRegistry().FindViewActor()) return;
    new ActorEdit("view", nullptr, true, ACTOR_TYPE_VIEW, 0, 0);
}

void GameWorld::deleteParkedActors()
{
    actorRegistry().DeleteParkedActors(true);
}

void GameWorld::redrawWorldRoot()
{
    Actor* root = worldRootActor();
    KrImage* image = root ? root->OwnImage() : nullptr;
    if (!image || !krEngine) return;
    // Besides the root itself the whole screen is marked dirty, so parts that no actor covers are
    // repainted too.
    static_cast<KrImNode*>(image)->Invalidate();
    krEngine->Tree()->needsWalk = true;
    krEngine->DirtyList()->AddRect(krEngine->ScreenBounds());
}

void GameWorld::resetAnimationSequences()
{
    Sequence::ResetAll();
}

void GameWorld::resetCloneCounters()
{
    actorRegistry().ResetCloneCounters();
}

void GameWorld::loadRegions(const std::vector<stRegionRecord>& regions)
{
    RegionLoad::LoadAll(regions);
}

void GameWorld::clearRegionsAndUserVariables()
{
    RegionLoad::DeleteAll();
}

void GameWorld::prepareRegions()
{
    // Regions that already exist stay as they are. In a packed game the default region takes only
    // names with a dot: enemy.2 is added and the bare enemy isn't, as the index may hold one clone
    // under both.
    if (!RegionLoad::All().empty()) return;
    RegionLoad* region = RegionLoad::CreateDefault();
    GameControl* gc = gameControl;
    if (!gc || !gc->packedGame) return;
    for (GlMapCursor<vekString, stActorState, GlStringHash> it(gc->actorIndex); !it.Done(); it.Next())
        if (it.Key().ContainsDot()) region->AddName(it.Key());
}

void GameWorld::clearRegionsAndCollisions()
{
    RegionLoad::ClearAll();
    actorRegistry().ClearCollisionActors();
    clearInCollision();
}

void GameWorld::setScreenSize(int width, int height)
{
    if (Axis* root = actorRegistry().worldRoot) root->SetScreenSize(width, height);
}

void GameWorld::setViewSize(int width, int height, bool centre)
{
    // By name: in a packed game this loads the view the game data places.
    Actor* view = actorRegistry().GetActor(vekString("view"));
    // GetActor may give a code instead of an object, and no method may be called through that.
    if (view && !isActorCode(view)) view->SetViewSize(width, height, centre);
}

void GameWorld::addDeviceKey(uint16_t device, uint16_t key)
{
    if (gameControl) gameControl->deviceKeyMap.Add(device, key);
}

void GameWorld::initDeviceKeyMap()
{
    if (gameControl) gameControl->InitDeviceKeyMap();
}

void GameWorld::clearRemapTable()
{
    if (gameControl) gameControl->remapTable.Clear();
}
