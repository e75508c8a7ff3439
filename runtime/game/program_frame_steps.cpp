/*
 * Does the real work behind gameServices().frameSteps, acting on the global registry, engine and
 * controller. Start-up calls createAxis before loadGame, because loading needs the controller and
 * old definitions need the actor loader that createAxis sets. The memory purge uses the path
 * finder, message pool and parked actor steps, and FinishEvent calls walkTreeIfNeeded after an
 * event in game mode.
 */
#include "runtime/game/program_frame_steps.h"
#include "runtime/world/actor_frame.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/events/actor_messages.h"
#include "runtime/events/actor_tables.h"
#include "runtime/world/actor_registry.h"
#include "runtime/collide/collisions.h"
#include "runtime/data/game_definition.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/events/input.h"
#include "pathfind/geo_path_finder.h"
#include "runtime/world/region.h"
#include "sprite/engine.h"
#include "sprite/image.h"

void FrameSteps::createAxis()
{
    // Without an engine, or with a root already in place, no root is made; the loader is still
    // set.
    if (krEngine && !actorRegistry().worldRoot) new Axis();  // stores itself as the world root
    // From now on old definitions can make the actors they hold.
    oldDefinitionLoaders.actor = loadOldActorRecord;
}

bool FrameSteps::loadGame(const std::string& fileName)
{
    return gameControl->LoadGame(fileName);
}

void FrameSteps::destroyPathFinders()
{
    GeoPathFinder::PurgeUnused();
}

void FrameSteps::releaseMessagePool()
{
    freeActorMessagePool();
}

void FrameSteps::fireHeldKeysAll()
{
    if (gameControl) gameInput.FireHeldKeysAll();
}

void FrameSteps::processActorMessages()
{
    ::processActorMessages(actorMessageSink());
}

void FrameSteps::deleteParkedActors(bool force)
{
    actorRegistry().DeleteParkedActors(force);
}

void FrameSteps::updateActorFrames()
{
    UpdateActorFrames();
}

double FrameSteps::worldRootZoom()
{
    const Axis* root = actorRegistry().worldRoot;
    // With no world root the zoom is 1.0, so a caller that scales by it changes nothing.
    return root ? root->zoom : 1.0;
}

void FrameSteps::processCollisions()
{
    ProcessCollisions();
}

bool FrameSteps::viewPosition(int32_t& x, int32_t& y)
{
    ActorRegistry& registry = actorRegistry();
    Actor* view = registry.viewActor;
    KrImage* image = view ? view->OwnImage() : nullptr;
    if (!image) return false;
    // Holds as the result when the view sits directly under the root, or when the root or the
    // parent image is missing.
    x = image->Transform().x;
    y = image->Transform().y;
    Actor* root = worldRootActor();
    KrImage* rootImage = root ? root->OwnImage() : nullptr;
    if (view->Parent() != root && rootImage && image->Parent()) {
        // Through the screen into the root's coordinates.
        image->CalcTransformFromRoot();
        // The composite transform must be computed first, since its x and y are the screen
        // position that is turned into root coordinates here.
        rootImage->ScreenToObjectFixed(image->CompositeTransform().x, image->CompositeTransform().y, &x, &y);
    }
    return true;
}

void FrameSteps::moveWorldRoot(int32_t x, int32_t y)
{
    Actor* root = worldRootActor();
    // Without a root, or a root without an image, the move is silently dropped.
    if (KrImage* image = root ? root->OwnImage() : nullptr) image->SetPos(x, y);
}

void FrameSteps::saveAnteriorPositions()
{
    SaveAnteriorPositions();
}

const stCursor* FrameSteps::hoveredCursor()
{
    ActorRegistry& registry = actorRegistry();
    Actor* hovered = registry.hovered.get();
    return hovered && registry.CanReceiveInput(hovered) ? hovered->GetCursor() : nullptr;
}

void FrameSteps::updateRegions()
{
    RegionLoad::UpdateAll();
}

void FrameSteps::drawFrame()
{
    if (krEngine) krEngine->Draw();
}

void FrameSteps::walkTreeIfNeeded()
{
    // Walks only when the tree is marked, so calling this after each event costs little while
    // nothing has changed.
    if (krEngine && krEngine->Tree()->needsWalk) krEngine->Tree()->Walk();
}

void FrameSteps::restoreLostSurfaces()
{
    if (gameControl) gameControl->RestoreLostSurfaces();
}

void FrameSteps::fireViewCreateEvent()
{
    Actor* view = actorRegistry().viewActor;
    // An actor without a table is left alone, and a pending event stays with whoever owes it, such
    // as FireOwedCreateEvents.
    if (view && !view->Has(ACTOR_CREATE_FIRED) && !view->Has(ACTOR_CREATE_PENDING) && view->Table())
        view->FireCreateEvent();
}
