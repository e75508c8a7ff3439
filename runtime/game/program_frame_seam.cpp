/*
 * Keeps a replaceable set of frame steps behind one pointer. Callers reach the set through
 * frameCollaborators, and setFrameCollaborators swaps it. The methods pass each step on to the
 * registry, the engine, the regions or the controller, and several do nothing when the object they
 * need is absent.
 */
#include "runtime/game/program_frame_seam.h"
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

namespace {

// A plain FrameCollaborators, so its steps are the working ones defined below, whatever its name
// suggests.
FrameCollaborators doNothing;
FrameCollaborators* current = &doNothing;

}  // namespace

FrameCollaborators& frameCollaborators()
{
    return *current;
}

// Null brings back the built-in set. Only the pointer is kept, so the caller's object must outlive
// its use here.
void setFrameCollaborators(FrameCollaborators* collaborators)
{
    current = collaborators ? collaborators : &doNothing;
}

void FrameCollaborators::createAxis()
{
    // A second call creates no second root, but the loader below is set on every call, even
    // without an engine.
    if (krEngine && !actorRegistry().worldRoot) new Axis();  // stores itself as the world root
    // From now on old definitions can make the actors they hold.
    oldDefinitionLoaders.actor = loadOldActorRecord;
}

bool FrameCollaborators::loadGame(const std::string& fileName)
{
    // Uses gameControl without a test, so the controller must have been constructed before.
    return gameControl->LoadGame(fileName);
}

void FrameCollaborators::destroyPathFinders()
{
    GeoPathFinder::PurgeUnused();
}

void FrameCollaborators::releaseMessagePool()
{
    freeActorMessagePool();
}

void FrameCollaborators::fireHeldKeysAll()
{
    if (gameControl) gameInput.FireHeldKeysAll();
}

// The leading :: selects the free function; the bare name would find this member, which takes no
// argument.
void FrameCollaborators::processActorMessages()
{
    ::processActorMessages(actorMessageSink());
}

void FrameCollaborators::deleteParkedActors(bool force)
{
    actorRegistry().DeleteParkedActors(force);
}

void FrameCollaborators::updateActorFrames()
{
    UpdateActorFrames();
}

double FrameCollaborators::worldRootZoom()
{
    const Axis* root = actorRegistry().worldRoot;
    return root ? root->zoom : 1.0;
}

void FrameCollaborators::processCollisions()
{
    ProcessCollisions();
}

// Returns false and leaves x and y untouched when there is no view actor or it has no image.
bool FrameCollaborators::viewPosition(int32_t& x, int32_t& y)
{
    ActorRegistry& registry = actorRegistry();
    Actor* view = registry.viewActor;
    KrImage* image = view ? view->OwnImage() : nullptr;
    if (!image) return false;
    x = image->Transform().x;
    y = image->Transform().y;
    Actor* root = worldRootActor();
    KrImage* rootImage = root ? root->OwnImage() : nullptr;
    // A view directly under the root already has its position in root coordinates. Under another
    // parent, its own x and y are relative to that parent and must be converted.
    if (view->Parent() != root && rootImage && image->Parent()) {
        // Through the screen into the root's coordinates.
        image->CalcTransformFromRoot();
        rootImage->ScreenToObjectFixed(image->CompositeTransform().x, image->CompositeTransform().y, &x, &y);
    }
    return true;
}

void FrameCollaborators::moveWorldRoot(int32_t x, int32_t y)
{
    Actor* root = worldRootActor();
    if (KrImage* image = root ? root->OwnImage() : nullptr) image->SetPos(x, y);
}

void FrameCollaborators::saveAnteriorPositions()
{
    SaveAnteriorPositions();
}

const stCursor* FrameCollaborators::hoveredCursor()
{
    ActorRegistry& registry = actorRegistry();
    Actor* hovered = registry.hovered.get();
    // Null stands for both nothing hovered and a hovered actor that cannot receive input now.
    return hovered && registry.CanReceiveInput(hovered) ? hovered->GetCursor() : nullptr;
}

void FrameCollaborators::updateRegions()
{
    RegionLoad::UpdateAll();
}

void FrameCollaborators::drawFrame()
{
    if (krEngine) krEngine->Draw();
}

void FrameCollaborators::restoreLostSurfaces()
{
    if (gameControl) gameControl->RestoreLostSurfaces();
}

void FrameCollaborators::fireViewCreateEvent()
{
    Actor* view = actorRegistry().viewActor;
    // Skips a view whose event has fired or is still pending, so this step does not fire it a
    // second time.
    if (view && !view->Has(ACTOR_CREATE_FIRED) && !view->Has(ACTOR_CREATE_PENDING) && view->Table())
        view->FireCreateEvent();
}
