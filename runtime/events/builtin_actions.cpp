/*
 * Carries out the built-in actions of event tables: animation, movement, creation, destruction,
 * timers, sound, text and queries. A call arrives at BuiltinBodies, which forwards it to the
 * function of the same name in namespace builtin. Functions that change a target resolve its name
 * into ActorRef handles and apply the change to those still alive, since one change may remove
 * another target. Special names are read from the current event and collide actors at the moment
 * of the call. Code that needs a screen position first brings the transforms up to date, because
 * the frame's own walk may not have come yet.
 */
#include "runtime/events/builtin_actions.h"
#include "core/geometry.h"
#include "pathfind/move_to.h"
#include "pathfind/obstacles.h"
#include "pathfind/path_requests.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/world/canvas_pen.h"
#include "runtime/world/collision_queries.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/data/game_state.h"
#include "runtime/events/sound.h"
#include "runtime/world/physical_response.h"
#include "runtime/events/script_host.h"
#include "runtime/world/text.h"
#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/sprite.h"
#include "sprite/sprite_resource.h"
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace builtin {
namespace {

enum class Special { None, Event, Collide, Parent, Creator };

// The match is exact; other text, the empty name included, is None and is treated as an ordinary
// actor name.
Special specialName(const vekString& name)
{
    if (name == "Event Actor") return Special::Event;
    if (name == "Collide Actor") return Special::Collide;
    if (name == "Parent Actor") return Special::Parent;
    if (name == "Creator Actor") return Special::Creator;
    return Special::None;
}

bool isWorldRoot(const Actor* actor)
{
    // The first test keeps a null actor from passing for the root while no root is set.
    return actor && actor == actorRegistry().worldRoot;
}

// An actor standing directly under the world root counts as having no parent, so "Parent Actor"
// does not reach the root through here.
Actor* parentOf(Actor* actor)
{
    if (!actor || isWorldRoot(actor->Parent())) return nullptr;
    return actor->Parent();
}

Actor* realActor(Actor* actor)
{
    // The code test comes before the registry is asked, so a pointer that is only an actor code is
    // not looked up as an actor.
    return actor && !isActorCode(actor) && actorRegistry().IsActorValid(actor) ? actor : nullptr;
}

// Applies f to every target; the rule's answer.
template <class F> int forEachTarget(const vekString& name, F f)
{
    // Handles, not pointers: f may delete an actor that comes later in the list, and its handle
    // then gives null.
    std::vector<ActorRef> targets;
    if (!resolveTargets(name, targets)) return 0;
    for (const ActorRef& ref : targets)
        if (Actor* actor = ref.get()) f(*actor);
    // The answer tells whether the name found targets, not whether f changed something: a target
    // that f skips still counts.
    return targets.empty() ? 0 : 1;
}

bool singleEventBit(uint32_t mask)
{
    // EVENTALL is accepted as a whole; otherwise the mask must be one named bit. Taking 1 away
    // clears the lowest bit set, so 4 & 3 is 0 and a single bit passes, while 6 & 5 is 4 and two
    // bits are refused.
    return mask == EVENTALL || ((mask & kNamedEventBits) == mask && mask != 0 && (mask & (mask - 1)) == 0);
}

// Makes the node's transform current before the frame's walk does. The
// walk repaints an altered image's old area from the bounds it still has;
// an image of the chain that moved since it was drawn takes its new bounds
// here, so the area it was drawn on is listed now.
void calcTransformFromRoot(KrImNode& node)
{
    std::vector<std::pair<KrImage*, KrRect>> drawn;
    for (KrImNode* n = &node; n; n = n->Parent())
        if (KrImage* image = n->ToImage()) drawn.emplace_back(image, image->Bounds());
    node.CalcTransformFromRoot();
    // The transform is brought up to date even without an engine; only the list of areas to
    // repaint needs one.
    if (!krEngine) return;
    for (const auto& [image, old] : drawn)
        if (!(image->Bounds() == old)) krEngine->DirtyList()->AddRect(old);
}

// The screen position of a node, in pixels; its bounds are current after.
void screenPosition(KrImNode& node, double& x, double& y)
{
    calcTransformFromRoot(node);
    // Transforms count in steps of 1/2048 pixel: 3072 is 1.5 pixels.
    x = node.CompositeTransform().x / 2048.0;
    y = node.CompositeTransform().y / 2048.0;
}

// The screen position of an actor's image, in pixels.
void screenPosition(Actor& actor, double& x, double& y)
{
    screenPosition(*actor.GetImage(), x, y);
}

// What an obstacle actor hands the path finder: its position and size, and
// for a tile set each tile's screen position and bounding box.
ObstacleActor obstacleOf(Actor& actor)
{
    ObstacleActor o;
    screenPosition(actor, o.x, o.y);
    o.width = actor.GetWidth();
    o.height = actor.GetHeight();
    if (!actor.tiles) return o;
    o.tiled = true;
    for (KrSprite* tile : actor.tiles->Sprites()) {
        ObstacleTile t;
        // Must come before Bounds() is read, because it makes the tile's bounds current.
        screenPosition(*tile, t.x, t.y);
        const KrRect& bounds = tile->Bounds();
        t.boundsWidth = bounds.xmax - bounds.xmin;
        t.boundsHeight = bounds.ymax - bounds.ymin;
        o.tiles.push_back(t);
    }
    return o;
}

// Finds obstacles by special name, by the clones of a name, or by a name with a dot for one actor.
// "Parent Actor" and "Creator Actor" are those of the mover here, whereas resolveTargets takes
// those of the event actor. A name that finds nothing gives an empty list.
std::vector<ObstacleActor> obstacleActors(const vekString& obstacle, Actor& mover)
{
    std::vector<ActorRef> refs;
    const Special special = specialName(obstacle);
    if (special == Special::Event)
        refs.push_back(realActor(currentEventActor()));
    else if (special == Special::Collide)
        refs.push_back(realActor(currentCollideActor()));
    else if (special == Special::Parent)
        refs.push_back(realActor(parentOf(&mover)));
    else if (special == Special::Creator)
        refs.push_back(mover.GetCreator());
    else if (const GlDynArray<Actor*>* clones = actorRegistry().Clones(obstacle)) {
        for (int32_t i = 0; i < int32_t(clones->Count()); ++i)
            if (clones->At(i)->Has(ACTOR_ALIVE)) refs.push_back(clones->At(i));
    } else if (obstacle.ContainsDot()) {
        Actor* a = realActor(actorRegistry().GetActor(obstacle, true));
        if (a && a->Has(ACTOR_ALIVE)) refs.push_back(a);
    }
    std::vector<ObstacleActor> actors;
    // A special name without an actor has left a null handle in the list; it is dropped here.
    for (const ActorRef& ref : refs)
        if (Actor* a = ref.get()) actors.push_back(obstacleOf(*a));
    return actors;
}

// The point MoveTo aims at, in screen pixels; false when nothing moves.
bool referencePoint(Actor& actor, const vekString& reference, double x, double y, double& sx, double& sy)
{
    // For the mouse, x and y are added as screen pixels; for an actor they are a point in the
    // actor's own coordinates, which ObjectToScreen converts.
    if (reference == "Mouse Position") {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        sx = mx + x;
        sy = my + y;
        return true;
    }
    Actor* ref = nullptr;
    switch (specialName(reference)) {
    case Special::Event: ref = currentEventActor(); break;
    case Special::Collide: ref = currentCollideActor(); break;
    // The direct parent is taken, the world root included, unlike in parentOf.
    case Special::Parent: ref = actor.Parent(); break;
    case Special::Creator: ref = actor.GetCreator(); break;
    case Special::None:
        ref = reference == "Game Center" || reference.GetLength() == 0 ? actorRegistry().worldRoot
                                                                       : actorRegistry().GetActor(reference, true);
        break;
    }
    ref = realActor(ref);
    if (!ref) return false;
    KrImage* image = ref->GetImage();
    calcTransformFromRoot(*image);
    int32_t fx = 0, fy = 0;
    image->ObjectToScreen(truncToInt32(x), truncToInt32(y), &fx, &fy);
    // The shift drops the fraction, rounding down: 5000 gives 2, and -5000 gives -3.
    sx = fx >> 11;
    sy = fy >> 11;
    return true;
}

// Sends the actor to the reference point, straight or by way of the path worker. What can refuse
// the move is tested before the present one is ended, so a refused call leaves the actor's
// movement as it was.
void moveActorTo(Actor& actor, const vekString& reference, const vekString& obstacle, double x, double y,
                 double velocity)
{
    double sx = 0, sy = 0;
    if (!referencePoint(actor, reference, x, y, sx, sy)) return;
    KrImNode* parentNode = actor.GetImage()->Parent();
    if (!parentNode) return;
    actor.EndMovePath();
    actor.xPath = actor.yPath = nullptr;
    actor.Set(ACTOR_RANDOM_PATH, false);
    // The place where the image now stands becomes the origin, in whole pixels, and the path
    // offset starts again from zero.
    actor.originX = actor.GetImage()->Transform().x >> 11;
    actor.originY = actor.GetImage()->Transform().y >> 11;
    actor.vars->pathxpos = actor.vars->pathypos = 0;
    // Stays off until a straight move is set up below; with an obstacle the move begins later,
    // when the route arrives.
    actor.Set(ACTOR_MOVING, false);
    const double speed = moveToSpeed(velocity);
    // The goal must be in the parent's coordinates, the ones that the actor's x and y are measured
    // in when the direction is computed. The parent's transform has to be current for that
    // conversion.
    calcTransformFromRoot(*parentNode);
    int32_t gx = 0, gy = 0;
    parentNode->ScreenToObjectFixed(toFixed(sx), toFixed(sy), &gx, &gy);
    const double goalX = gx / 2048.0, goalY = gy / 2048.0;
    vekString obstacleText = obstacle;
    if (moveToHasObstacle(obstacleText.GetCharBuf())) {
        double rootX = 0, rootY = 0;
        if (Axis* root = actorRegistry().worldRoot) screenPosition(*root, rootX, rootY);
        // The obstacles are refreshed under the same name that the request carries as finderName,
        // and before the request goes out, so the search does not start from their earlier
        // positions.
        refreshObstacles(obstacle, rootX, rootY, obstacleActors(obstacle, actor));
        double ax = 0, ay = 0;
        screenPosition(actor, ax, ay);
        PathFinderMessage request;
        request.actorSerial = actor.Serial();
        request.finderName = obstacle;
        // Start and goal are taken relative to the world root, which removes the scroll of the
        // view: an actor at 100 on screen with the root at -300 starts at 400.
        request.startX = ax - rootX;
        request.startY = ay - rootY;
        request.goalX = sx - rootX;
        request.goalY = sy - rootY;
        request.width = actor.GetWidth();
        request.height = actor.GetHeight();
        request.speed = speed;
        // Only the request leaves here. The route comes back as an ACTOR_MSG_PATH_FOUND message to
        // this serial, and a later drain starts the move if the actor still lives.
        gamePathRequests().RequestPath(request);
        return;
    }
    // Without an obstacle the actor gets a velocity along the line from its present position to
    // the goal.
    const MoveVelocity v = straightMoveVelocity(computeDirection(actor.vars->x, actor.vars->y, goalX, goalY), speed);
    actor.vars->xvelocity = v.x;
    actor.vars->yvelocity = v.y;
    // A script running on the actor may have been shown its last move as its
    // velocity; these velocities are given, not that one, and stay when the
    // script's variables are applied even if they equal it.
    actor.Set(ACTOR_XVELOCITY_DERIVED, false);
    actor.Set(ACTOR_YVELOCITY_DERIVED, false);
    // The target is stored in the same parent coordinates as the direction, so that it can be
    // compared with the actor's position.
    actor.moveTargetX = goalX;
    actor.moveTargetY = goalY;
    actor.Set(ACTOR_MOVING, true);
}

}  // namespace

// Turns a target name into handles. False comes only from "Collide Actor" without a collide actor;
// a name that finds nothing answers true with an empty list, so callers must look at the list too.
// Another special name without a real actor goes on to the lookup as an ordinary name.
bool resolveTargets(const vekString& name, std::vector<ActorRef>& targets, bool collideIsSpecial)
{
    targets.clear();
    ActorRegistry& registry = actorRegistry();
    Actor* special = nullptr;
    switch (specialName(name)) {
    case Special::Event: special = currentEventActor(); break;
    case Special::Collide:
        // With collideIsSpecial false, "Collide Actor" is looked up like an ordinary name.
        if (!collideIsSpecial) break;
        special = currentCollideActor();
        if (!special) return false;
        break;
    case Special::Parent: special = parentOf(currentEventActor()); break;
    case Special::Creator:
        if (Actor* event = realActor(currentEventActor())) special = event->GetCreator();
        break;
    case Special::None: break;
    }
    if (realActor(special)) {
        targets.push_back(special);
        return true;
    }
    // A clone list settles the name even when none of its actors is alive; the lookup with a dot
    // is then not tried.
    if (const GlDynArray<Actor*>* clones = registry.Clones(name)) {
        for (int32_t i = 0; i < int32_t(clones->Count()); ++i)
            if (clones->At(i)->Has(ACTOR_ALIVE)) targets.push_back(clones->At(i));
        return true;
    }
    if (name.ContainsDot())
        if (Actor* clone = realActor(registry.GetActor(name))) targets.push_back(clone);
    return true;
}

int ChangeAnimation(const vekString& target, const vekString& animation, int state)
{
    // An unknown state is refused before a target is touched.
    if (state != FORWARD && state != BACKWARD && state != STOPPED && state != NO_CHANGE) return 0;
    return forEachTarget(target, [&](Actor& a) {
        a.SetAnimationDirection(state);
        // NO_CHANGE makes the second argument true; the other three states pass false.
        a.SetAnimation(animation, state == NO_CHANGE);
    });
}

int ChangeAnimationDirection(const vekString& target, int state)
{
    // NO_CHANGE is refused here, though ChangeAnimation accepts it: without an animation to set,
    // nothing would be left to do.
    if (state != FORWARD && state != BACKWARD && state != STOPPED) return 0;
    return forEachTarget(target, [&](Actor& a) { a.SetAnimationDirection(state); });
}

int ChangeTransparency(const vekString& target, double transparency)
{
    return forEachTarget(target, [&](Actor& a) { a.SetTransparency(transparency); });
}

int CollisionState(const vekString& target, int state)
{
    return forEachTarget(target, [&](Actor& a) { a.SetCollisionState(state != 0); });
}

int VisibilityState(const vekString& target, int state)
{
    return forEachTarget(target, [&](Actor& a) { a.GetImage()->SetVisible(state); });
}

int ChangePath(const vekString& target, const vekString& path, int axis)
{
    // Relies on BOTH_AXIS being the lowest value and Y_AXIS the highest one allowed. NONE_AXIS is
    // refused here but accepted by FollowMouse.
    if (axis < BOTH_AXIS || axis > Y_AXIS) return 0;
    return forEachTarget(target, [&](Actor& a) { a.SetPath(path, axis); });
}

int FollowMouse(const vekString& target, int axis)
{
    if (axis < BOTH_AXIS || axis > NONE_AXIS) return 0;
    return forEachTarget(target, [&](Actor& a) { a.followMouseMode = axis; });
}

int ChangeParent(const vekString& target, const vekString& parentName)
{
    if (target.GetLength() == 0 || parentName.GetLength() == 0) return 0;
    const Special special = specialName(parentName);
    // Tested before the targets are resolved, so that a missing collide actor changes nothing
    // instead of clearing their parents.
    if (special == Special::Collide && !currentCollideActor()) return 0;
    return forEachTarget(target, [&](Actor& a) {
        Actor* parent = nullptr;
        switch (special) {
        case Special::Event: parent = currentEventActor(); break;
        case Special::Collide: parent = currentCollideActor(); break;
        case Special::Parent: {
            Actor* event = realActor(currentEventActor());
            parent = event ? event->Parent() : nullptr;
            // Returning leaves this target's parent as it is. That covers an event actor without a
            // usable parent, one standing directly under the root, and a target that would become
            // its own parent.
            if (!realActor(parent) || isWorldRoot(parent) || parent == &a) return;
            break;
        }
        case Special::Creator: {
            Actor* event = realActor(currentEventActor());
            parent = event ? event->GetCreator() : nullptr;
            if (!realActor(parent) || parent == &a) return;
            break;
        }
        case Special::None: parent = actorRegistry().GetActor(parentName); break;
        }
        // An ordinary name that finds no actor arrives here as null and is passed on as null,
        // unlike the Parent and Creator cases, which have already returned.
        a.SetParent(realActor(parent));
    });
}

int ChangeCursor(const vekString& target, const vekString& image, int framesAcross, int framesDown, int hotSpotX,
                 int hotSpotY)
{
    if (image.GetLength() == 0) return 0;
    std::vector<ActorRef> targets;
    // The result can be ignored: with the last argument false there is no path that answers false,
    // and an empty list is handled below.
    resolveTargets(target, targets, false);
    for (const ActorRef& ref : targets)
        if (Actor* a = ref.get())
            a->SetCursor(image, uint16_t(framesAcross), uint16_t(framesDown), uint16_t(hotSpotX), uint16_t(hotSpotY));
    return targets.empty() ? 0 : 1;
}

// Answers 1 only if every target still alive is free at (x, y). The first collision ends the test
// with 0, and so does a name that yields no live target.
int CollisionFree(const vekString& target, int x, int y)
{
    std::vector<ActorRef> targets;
    if (!resolveTargets(target, targets)) return 0;
    int resolved = 0;
    for (const ActorRef& ref : targets)
        if (Actor* actor = ref.get()) {
            ++resolved;
            if (HasCollisionAt(actor, x, y)) return 0;
        }
    return resolved > 0 ? 1 : 0;
}

int SendActivationEvent(const vekString& receiver)
{
    // A receiver must be named outright; special names are refused.
    if (specialName(receiver) != Special::None) return 0;
    Actor* actor = realActor(actorRegistry().GetActor(receiver));
    if (!actor) return 0;
    // The event actor goes along as the sender. If there is no real one the event still fires,
    // with a null sender.
    fireEvent(*actor, ActorEvent::ActivationEvent, {realActor(currentEventActor())});
    return 1;
}

namespace {

// "Parent Actor" and "Creator Actor" mean those of the source being copied, not of the event
// actor, so the copy can stand beside its source under the same parent.
Actor* createdActorParent(const vekString& name, Actor& source)
{
    switch (specialName(name)) {
    case Special::Event: return realActor(currentEventActor());
    case Special::Collide: return realActor(currentCollideActor());
    case Special::Parent: return realActor(parentOf(&source));
    case Special::Creator: return source.GetCreator();
    case Special::None: break;
    }
    return realActor(actorRegistry().GetActor(name));
}

// Where a created actor without a parent goes: (x, y) from the event
// actor's screen position, in the world root's coordinates.
void positionFromEventActor(double& x, double& y)
{
    Actor* event = realActor(currentEventActor());
    Axis* root = actorRegistry().worldRoot;
    // Without an event actor or a root, x and y stay as given.
    if (!event || !root) return;
    KrImage* image = event->GetImage();
    calcTransformFromRoot(*image);
    KrImage* rootImage = root->GetImage();
    calcTransformFromRoot(*rootImage);
    int32_t ox = 0, oy = 0;
    // Both positions are in 1/2048 pixel, so the conversion keeps fractions. With an event actor
    // at 4096 in the root's coordinates, which is 2 pixels, an x of 10 becomes 12.
    rootImage->ScreenToObjectFixed(image->CompositeTransform().x, image->CompositeTransform().y, &ox, &oy);
    x += ox / 2048.0;
    y += oy / 2048.0;
}

}  // namespace

// Makes a new actor as a copy of a registered one. The checks come first and answer null with
// nothing made. After that come construction, animation, text, position and look, and last the
// Create event, whose actions then find a finished actor.
Actor* CreateActor(vekString actorName, vekString animation, vekString parentName, vekString pathName, int32_t x,
                   int32_t y, bool absolute)
{
    Actor* event = realActor(currentEventActor());
    if (actorName.GetLength() == 0) return nullptr;
    // An actor whose Create event makes another of its own name would start the same event again
    // in the copy, without end.
    if (Action::CreateEventRunning() && event && actorName == event->Name()) return nullptr;
    Actor* source = realActor(actorRegistry().GetActor(actorName));
    if (!source || source->Has(ACTOR_IS_VIEW)) return nullptr;
    // The name must be an animation of the sprite resource: a text actor's
    // holds only "icon" and "text"; a listed sequence is not one, and a copy
    // made for it would have no sprite to show.
    const bool hasAnimation = source->GetAnimIndex(animation) >= 0;
    if (KrSpriteResource* resource = source->SpriteResource())
        if (!resource->GetAction(animation)) return nullptr;
    // A parent name that finds no actor gives null and is treated like no name: the position is
    // then taken from the event actor, unless absolute is set.
    Actor* parent = parentName.GetLength() ? createdActorParent(parentName, *source) : nullptr;
    // Guards the source across construction and registration; if it is gone after them, the new
    // actor is returned without the copied details.
    const ActorRef sourceRef(source);

    Actor* actor = new Actor(source->Name(), parent, source->Type(), source->GetWidth(), source->GetHeight(),
                             source->Table(), true, -1);
    actor->Register();
    if (!sourceRef.get()) return actor;
    // A sprite source shows the requested animation if it has it; other types, and a sprite
    // without it, show "text".
    const vekString shown = source->Type() == ACTOR_TYPE_SPRITE && hasAnimation ? animation : vekString("text");
    // The new actor gets its sprite here; the resource's animation keeps
    // its own parameters.
    if (KrSpriteResource* resource = actor->SpriteResource())
        if (KrAction* stored = resource->GetAction(shown))
            actor->AddAnimation(shown, stored->SecondName(), int16_t(stored->Param(0)), int16_t(stored->Param(1)),
                                int16_t(stored->Param(2)), int16_t(stored->Param(3)), uint16_t(stored->FrameRate()));
    actor->SetAnimation(shown, false);
    if (Text* text = source->CurrentText()) {
        actor->SetText(actor->AddText(text->Settings()));
        // The pen is copied, so that drawing with one actor's pen does not change the other's.
        if (source->pen) actor->pen = std::make_unique<stPen>(*source->pen);
    }

    double px = x, py = y;
    // With a parent, or with absolute, x and y are used as given. Otherwise they are an offset
    // from the event actor: 10 beside an actor at 200 in the world gives 210.
    if (!parent && !absolute) positionFromEventActor(px, py);
    actor->SetPos(px, py);
    // The origin holds whole pixels, while SetPos above took the fraction as well.
    actor->originX = truncToInt32(px);
    actor->originY = truncToInt32(py);
    actor->vars->pathxpos = actor->vars->pathypos = 0;
    if (pathName.GetLength()) actor->SetPath(pathName, BOTH_AXIS);

    actor->GetImage()->SetZDepth(source->GetImage()->ZDepth());
    actor->SetTransparency(source->vars->transp);
    actor->SetColor(truncToInt32(source->vars->r), truncToInt32(source->vars->g), truncToInt32(source->vars->b));
    // The copy carries the place and look the game data gave its name: when
    // it is the last of the name to go, the copy parked from it keeps them.
    actor->CopyLoadedValues(*source);
    if (source->tiles && actor->SpriteResource()) {
        actor->tiles = std::make_unique<Tile>(actor);
        // The tiles are copied into the new actor's own Tile, which was built for that actor, so
        // the two sets can change apart.
        actor->tiles->CopyFrom(*source->tiles);
    }
    // A region has the copied one's size from its construction; its
    // rectangle is to be drawn where it now stands.
    if (SlowCanvas* frame = actor->FrameImage())
        if (krEngine && (actor->Type() == ACTOR_TYPE_REGION || actor->Type() == ACTOR_TYPE_BORDER_REGION)) {
            frame->CalcTransform();
            krEngine->DirtyList()->AddRect(frame->Bounds());
        }
    // The creator is kept by clone name, not by pointer. It is set before the Create event, whose
    // actions may already ask for "Creator Actor".
    if (event) actor->creatorName = vekString(event->CloneName());
    if (actor->Table()) actor->FireCreateEvent();
    return actor;
}

// Requests destruction instead of deleting: the actor is hidden at once and removed when the
// message drain reaches it. Event code still running may therefore go on using its pointer.
int DestroyActor(const vekString& target)
{
    const Special special = specialName(target);
    // Checked ahead because resolveTargets would go on to look up "Event Actor" as an ordinary
    // name when there is no such actor.
    if (special == Special::Event || special == Special::Collide) {
        Actor* a = realActor(special == Special::Event ? currentEventActor() : currentCollideActor());
        if (!a || a->Has(ACTOR_IS_VIEW)) return 0;
    }
    // The view and actors without the alive flag are skipped and do not
    // count: an action that meets only them answers 0.
    int destroyed = 0;
    forEachTarget(target, [&destroyed](Actor& a) {
        if (a.Has(ACTOR_IS_VIEW) || !a.Has(ACTOR_ALIVE)) return;
        a.GetImage()->SetVisible(0);
        if (stActorState* state = actorRegistry().actorIndex.Find(vekString(a.CloneName()))) state->state = 1;
        // Must be set for the message below to have effect: ActorSink deletes the actor only if it
        // finds this flag at delivery.
        a.Set(ACTOR_DESTROY_OUT_OF_VISION, true);
        a.destroyRequested = true;
        // Posted by serial, so a second request before the drain does no harm: its message finds
        // no live actor.
        worldServices().actorActions->postMessage(a, ACTOR_MSG_DELETE_OUT_OF_VISION);
        ++destroyed;
    });
    return destroyed > 0 ? 1 : 0;
}

int CreateTimer(const vekString& target, const vekString& timer, uint32_t milliseconds)
{
    if (timer.GetLength() == 0) return 0;
    stTimerRecord definition;
    // These values serve a timer that the game does not define; a definition that is found
    // replaces them. The interval comes from the caller in either case.
    definition.minimum = 0;
    definition.count = kTimerForever;
    definition.type = 2;
    findGameTimerDefinition(timer, definition);
    return forEachTarget(target, [&](Actor& a) {
        Action* table = a.Table();
        // A target without a table has nothing to fire, and one already running a timer of this
        // name keeps it. Both still count in the answer.
        if (!table || table->FindTimer(timer, a.Serial())) return;
        const VekTimerID id = addActorTimer(a, milliseconds, definition.count, definition.type, definition.minimum);
        // The table links the id to the name, which is how DestroyTimer finds the timer again. A
        // refused timer, id 0, is not entered.
        if (id) table->AddTimerEvent(id, timer, milliseconds, a.Serial());
    });
}

// Works on the event actor alone. Apart from an empty name, which answers 0, it answers 1, also
// when there was no such timer to stop.
int DestroyTimer(const vekString& timer)
{
    if (timer.GetLength() == 0) return 0;
    Actor* actor = realActor(currentEventActor());
    if (!actor || !actor->Table()) return 1;
    const VekTimerID id = actor->Table()->FindTimer(timer, actor->Serial());
    if (!id) return 1;
    // The timer is known in two places: this call stops it and clears the actor's side, and the
    // next one clears the table. If the table entry stayed, CreateTimer would take the name for a
    // running timer and not start it again.
    removeActorTimer(*actor, id);
    Action::RemoveTimer(actor->Table(), actor->Serial(), id);
    return 1;
}

int ChangeZDepth(const vekString& target, double depth)
{
    // The integer part of depth x 60000; a product within a hair of a whole
    // number is that number, so that a stored depth (value / 60000) gives
    // back its value.
    const double scaled = depth * 60000.0;
    const double whole = std::round(scaled);
    // A product of 20.9999999999 would be cut to 20; lying within 1e-6 of 21, it becomes 21. A
    // true fraction such as 20.5 is cut to 20.
    const int32_t z = truncToInt32(std::fabs(scaled - whole) < 1e-6 ? whole : scaled);
    return forEachTarget(target, [z](Actor& a) {
        // The node re-sorts itself among its siblings when it is in the tree.
        a.GetImage()->SetZDepth(z);
    });
}

int PlaySound(const vekString& file, int loops, int pan, double volume)
{
    if (file.GetLength() == 0) return 0;
    // The volume is scaled by 128, so 0.5 is passed as 64. The leading 0 marks a sound, where
    // PlayMusic passes 1, and the priority is fixed at 0.
    return gameSound.PlaySound(0, file, truncToInt32(volume * 128.0), loops, int16_t(pan), 0);
}

int PlayMusic(const vekString& file, int loops, int priority, double volume)
{
    if (file.GetLength() == 0) return 0;
    // Same volume scale as PlaySound, but the pan is fixed at 0 and the priority is the caller's.
    return gameSound.PlaySound(1, file, truncToInt32(volume * 128.0), loops, 0, priority);
}

int ToAnteriorPosition(const vekString& target)
{
    return forEachTarget(target, [](Actor& a) { a.RestoreAnteriorPosition(); });
}

int EventEnable(const vekString& target, uint32_t mask)
{
    // A combination of several bits is refused before the targets are resolved; one named bit or
    // EVENTALL passes.
    if (!singleEventBit(mask)) return 0;
    return forEachTarget(target, [mask](Actor& a) { a.SetEventMask(mask, true); });
}

int EventDisable(const vekString& target, uint32_t mask)
{
    if (!singleEventBit(mask)) return 0;
    return forEachTarget(target, [mask](Actor& a) { a.SetEventMask(mask, false); });
}

int MoveTo(const vekString& target, double x, double y, double velocity, const vekString& relativeTo,
           const vekString& obstacle)
{
    // An empty reference moves nothing but still answers 1, without looking for targets.
    if (relativeTo.GetLength() == 0) return 1;
    return forEachTarget(target, [&](Actor& a) { moveActorTo(a, relativeTo, obstacle, x, y, velocity); });
}

int SetText(const vekString& target, const vekString& text, const vekString& font, int firstChar, int charCount)
{
    // Read once from the name, because the targets no longer tell how they were found.
    const bool special = specialName(target) != Special::None;
    return forEachTarget(target, [&](Actor& a) {
        if (a.Has(ACTOR_IS_VIEW)) {
            // The view takes no text. Reached by a special name its text is cleared; reached by
            // its own name it is left alone.
            if (special) a.SetText(nullptr);
            return;
        }
        if (!a.Has(ACTOR_ALIVE)) return;
        // Empty text removes what is shown instead of adding an empty text object.
        if (text.GetLength() == 0) {
            a.SetText(nullptr);
            return;
        }
        stActorText settings;
        settings.text = text;
        settings.font = font;
        settings.firstChar = uint16_t(firstChar);
        settings.charCount = uint16_t(charCount);
        // AddText builds the text from the settings, and SetText makes it the one the actor shows.
        a.SetText(a.AddText(settings));
    });
}

// Counts the living actors in the clone list of a name. A name without a list but with a dot
// stands for one actor and gives 1 or 0.
int ActorCount(const vekString& name)
{
    if (name.GetLength() == 0) return 0;
    if (const GlDynArray<Actor*>* clones = actorRegistry().Clones(name)) {
        int count = 0;
        for (int32_t i = 0; i < int32_t(clones->Count()); ++i) count += clones->At(i)->Has(ACTOR_ALIVE) ? 1 : 0;
        return count;
    }
    return name.ContainsDot() && realActor(actorRegistry().GetActor(name)) ? 1 : 0;
}

int LoadGame(const vekString& gamePath)
{
    if (gamePath.GetLength() == 0) return 0;
    vekString path = gamePath;
    // Stored before the event is pushed, so the path is there when the event is handled. The load
    // itself is left to that handler, and the action that asked for it can finish first.
    gameState.reloadPath = path.GetCharBuf();
    SDL_Event reload{};
    reload.type = kReloadEvent;
    // SDL copies the event into its queue, so the local variable may go out of scope.
    SDL_PushEvent(&reload);
    return 1;
}

}  // namespace builtin

namespace {

// Adapts the ActionBodies interface to the functions above. The builtin:: prefix in the forwarding
// methods is needed: a bare ChangePath(t, p, axis) would find the method itself and recurse.
class BuiltinBodies : public ActionBodies {
public:
    void QueueWaitForFrameAction(Actor* actor, stAction* record) override
    {
        // Null and actor codes are turned away here, because queueWaitForFrameAction takes a
        // reference and reads the serial.
        if (actor && !isActorCode(actor)) queueWaitForFrameAction(*actor, record);
    }
    vekString CloneName(Actor* actor) override
    {
        return actor && !isActorCode(actor) ? vekString(actor->CloneName()) : vekString("");
    }
    void ExecuteScript(Script* script, Actor* eventActor, Actor* collideActor) override
    {
        // The host is looked up on each call, so one installed later is used; without one the
        // script does not run.
        if (ScriptHost* host = eventServices().scriptHost) host->runEventScript(script, eventActor, collideActor);
    }
    int32_t RunCondition(const vekString& name, Actor* eventActor, Actor* collideActor) override
    {
        ScriptHost* host = eventServices().scriptHost;
        // Without a script host a condition answers 0.
        return host ? host->runCondition(name, eventActor, collideActor) : 0;
    }
    int ChangeAnimation(const vekString& t, const vekString& a, int s) override
    {
        return builtin::ChangeAnimation(t, a, s);
    }
    int ChangeAnimationDirection(const vekString& t, int s) override { return builtin::ChangeAnimationDirection(t, s); }
    int ChangePath(const vekString& t, const vekString& p, int axis) override
    {
        return builtin::ChangePath(t, p, axis);
    }
    int CollisionState(const vekString& t, int s) override { return builtin::CollisionState(t, s); }
    int ChangeTransparency(const vekString& t, double v) override { return builtin::ChangeTransparency(t, v); }
    int ChangeParent(const vekString& t, const vekString& p) override { return builtin::ChangeParent(t, p); }
    int ChangeCursor(const vekString& t, const vekString& image, int across, int down, int hx, int hy) override
    {
        return builtin::ChangeCursor(t, image, across, down, hx, hy);
    }
    int CreateTimer(const vekString& t, const vekString& timer, uint32_t ms) override
    {
        return builtin::CreateTimer(t, timer, ms);
    }
    int DestroyTimer(const vekString& timer) override { return builtin::DestroyTimer(timer); }
    int DestroyActor(const vekString& t) override { return builtin::DestroyActor(t); }
    int PlaySound(const vekString& f, int loops, int pan, double v) override
    {
        return builtin::PlaySound(f, loops, pan, v);
    }
    int PlayMusic(const vekString& f, int loops, int priority, double v) override
    {
        return builtin::PlayMusic(f, loops, priority, v);
    }
    int VisibilityState(const vekString& t, int s) override { return builtin::VisibilityState(t, s); }
    int FollowMouse(const vekString& t, int axis) override { return builtin::FollowMouse(t, axis); }
    int ChangeZDepth(const vekString& t, double d) override { return builtin::ChangeZDepth(t, d); }
    int EventEnable(const vekString& t, uint32_t m) override { return builtin::EventEnable(t, m); }
    int EventDisable(const vekString& t, uint32_t m) override { return builtin::EventDisable(t, m); }
    int ToAnteriorPosition(const vekString& t) override { return builtin::ToAnteriorPosition(t); }
    int MoveTo(const vekString& t, double x, double y, double v, const vekString& relativeTo,
               const vekString& obstacle) override
    {
        return builtin::MoveTo(t, x, y, v, relativeTo, obstacle);
    }
    int CreateActor(const vekString& actor, const vekString& animation, const vekString& parent, const vekString& path,
                    int32_t x, int32_t y, bool absolute) override
    {
        // The interface wants 1 or 0, so the new actor's pointer is reduced to whether one was
        // made.
        return builtin::CreateActor(actor, animation, parent, path, x, y, absolute) ? 1 : 0;
    }
    int SendActivationEvent(const vekString& r) override { return builtin::SendActivationEvent(r); }
    int CollisionFree(const vekString& t, int x, int y) override { return builtin::CollisionFree(t, x, y); }
    int PhysicalResponse(int moveType, int massType, double eventMass, double collideMass, double eventMultiplier,
                         double collideMultiplier) override
    {
        return builtin::PhysicalResponse(moveType, massType, eventMass, collideMass, eventMultiplier,
                                         collideMultiplier);
    }
    int SetText(const vekString& t, const vekString& text, const vekString& font, int first, int count) override
    {
        return builtin::SetText(t, text, font, first, count);
    }
    int LoadGame(const vekString& path) override { return builtin::LoadGame(path); }
    int ActorCount(const vekString& name) override { return builtin::ActorCount(name); }
};

}  // namespace

ActionBodies& builtinActionBodies()
{
    // Built at the first call and kept until exit, so the address that installActorTables stores
    // stays valid.
    static BuiltinBodies bodies;
    return bodies;
}
