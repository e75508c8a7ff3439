// HandleEvent's mouse paths: motion with dragging and hovering, and the
// button going down and up. The hovered, pressed and dragged actors are
// references checked again after every hook, which may destroy actors. The
// registry forgets the hovered and the dragged actor when it goes; the
// pressed one stays set until the release, which then reaches nobody.
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include "sprite/engine.h"
#include "sprite/image.h"

namespace {

// The images under the point, front first (every one with flags 4, else
// the front one).
void hitTest(int32_t x, int32_t y, int flags, KrImageList& hits)
{
    hits.Clear();
    if (krEngine && krEngine->Tree()) krEngine->Tree()->HitTest(x, y, flags, &hits);
}

// The actor an image shows, or null for an image no actor owns.
Actor* actorOf(KrImage* image)
{
    Actor* actor = image ? static_cast<Actor*>(image->UserData()) : nullptr;
    return actor && actorRegistry().IsActorValid(actor) ? actor : nullptr;
}

// The pointer position for an actor of the game data snaps to the world
// root's grid.
void snapForActor(const Actor* actor, int32_t& x, int32_t& y)
{
    if (actor->Has(ACTOR_DEFINED))
        if (Axis* root = actorRegistry().worldRoot) root->SnapToGrid(x, y);
}

// A screen point in a node's image coordinates, rounded to whole pixels.
void screenToImage(const KrImNode* node, int32_t x, int32_t y, int32_t& ox, int32_t& oy)
{
    int32_t fx = 0, fy = 0;
    node->ScreenToObjectFixed(x * 2048, y * 2048, &fx, &fy);
    ox = int32_t((int64_t(fx) + 64) >> 11);
    oy = int32_t((int64_t(fy) + 64) >> 11);
}

}  // namespace

Actor* actorAtScreenPoint(int32_t x, int32_t y)
{
    KrImageList hits;
    hitTest(x, y, 0, hits);
    return hits.Count() > 0 ? actorOf(hits.At(0)) : nullptr;
}

void Input::HandleMouseMotion(const SDL_MouseMotionEvent& event)
{
    const int32_t mouseX = event.x, mouseY = event.y;
    gameState.mouseX = mouseX;
    gameState.mouseY = mouseY;
    ActorRegistry& registry = actorRegistry();
    if (registry.dragged.actor) {
        Actor* actor = registry.dragged.get();
        if (!actor) return;
        int32_t x = mouseX, y = mouseY;
        snapForActor(actor, x, y);
        Actor* parent = actor->Parent();
        if (parent && !isActorCode(parent)) screenToImage(parent->GetImage(), x, y, x, y);
        actor->SetPos(x - dragOffsetX, y - dragOffsetY);
        return;
    }
    // A pressed actor keeps the mouse to itself until the release, while it lives.
    if (registry.pressed.get()) return;

    KrImageList hits;
    hitTest(mouseX, mouseY, 0, hits);
    Actor* hit = hits.Count() > 0 ? actorOf(hits.At(0)) : nullptr;
    if (!hit) {
        if (Actor* old = registry.hovered.get()) fireEvent(*old, ActorEvent::MouseLeave);
        registry.hovered = ActorRef();
        return;
    }
    if (!registry.CanReceiveInput(hit)) {
        registry.hovered = ActorRef();
        return;
    }
    const ActorRef now(hit);
    if (!(registry.hovered == now)) {
        // The old actor is left whatever its leave event or the new actor's
        // enter event do: when the new one goes in them, nothing is hovered.
        Actor* old = registry.hovered.get();
        registry.hovered = ActorRef();
        if (old) fireEvent(*old, ActorEvent::MouseLeave);
        if (!now.get()) return;
        fireEvent(*hit, ActorEvent::MouseEnter);
        if (!now.get()) return;
        registry.hovered = now;
    }
}

void Input::HandleMouseButtonDown(const SDL_MouseButtonEvent& event)
{
    const int32_t mouseX = event.x, mouseY = event.y;
    gameState.mouseX = mouseX;
    gameState.mouseY = mouseY;
    ActorRegistry& registry = actorRegistry();
    registry.pressed = ActorRef();

    // In a game the click goes through every actor that does not take
    // button-down events to the first below it that does.
    KrImageList hits;
    hitTest(mouseX, mouseY, inGameMode() ? KrNodeTree::HIT_COLLECT_ALL : 0, hits);
    Actor* actor = nullptr;
    for (int32_t i = 0; i < hits.Count() && !actor; ++i) {
        Actor* candidate = actorOf(hits.At(i));
        if (candidate && (candidate->eventMask & EVENTMOUSEBUTTONDOWN)) actor = candidate;
    }
    if (!actor || !registry.CanReceiveInput(actor)) return;

    int32_t x = mouseX, y = mouseY;
    snapForActor(actor, x, y);
    screenToImage(actor->GetImage(), x, y, dragOffsetX, dragOffsetY);
    const ActorRef ref(actor);
    registry.pressed = ref;
    if (fireEvent(*actor, ActorEvent::MouseButtonDown, {nullptr, event.button}) && ref.get()) registry.dragged = ref;
}

void Input::HandleMouseButtonUp(const SDL_MouseButtonEvent& event)
{
    const int32_t mouseX = event.x, mouseY = event.y;
    gameState.mouseX = mouseX;
    gameState.mouseY = mouseY;
    ActorRegistry& registry = actorRegistry();
    if (registry.dragged.actor || registry.pressed.actor) {
        Actor* held = registry.dragged.actor ? registry.dragged.get() : registry.pressed.get();
        registry.dragged = ActorRef();
        registry.pressed = ActorRef();
        if (held) fireEvent(*held, ActorEvent::MouseButtonUp, {nullptr, event.button});
        return;
    }
    KrImageList hits;
    hitTest(mouseX, mouseY, 0, hits);
    Actor* hit = hits.Count() > 0 ? actorOf(hits.At(0)) : nullptr;
    Actor* target = hit && registry.CanReceiveInput(hit) ? hit : registry.InputOwner();
    if (target) fireEvent(*target, ActorEvent::MouseButtonUp, {nullptr, event.button});
}
