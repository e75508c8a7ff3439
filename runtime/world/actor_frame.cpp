#include "runtime/world/actor_frame.h"
#include "core/wrapping.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include <utility>
#include <vector>

namespace {

// A path position stepped by a direction: whole frames, +1 or -1. Any
// other direction leaves the position as it is, fractions included.
void stepPosition(double& position, uint8_t direction)
{
    if (direction != FORWARD && direction != BACKWARD) return;
    position = wrappingAdd(truncToInt32(position), direction == FORWARD ? 1 : -1);
}

// The end tests of one path position: past the end wraps to 0, before the
// start to the last frame; each after Path Finish in game mode. The last
// frame is that of the path the actor follows once the event is over, so
// that a path the event put in place plays backward from its own end.
// False when the event took the actor away.
bool wrapPosition(Actor* actor, const ActorRef& self, double& position, Path* const& path, double* other,
                  Path* const& otherPath)
{
    ActorPaths& paths = *worldServices().actorPaths;
    const bool pastEnd = position >= paths.frameCount(path);
    if (!pastEnd && !(position < 0)) return true;
    if (inGameMode()) {
        fireEvent(*actor, ActorEvent::PathFinish);
        if (!self.get()) return false;
    }
    position = pastEnd ? 0 : paths.frameCount(path) - 1;
    if (other) *other = pastEnd ? 0 : paths.frameCount(otherPath) - 1;
    return true;
}

void applyYVelocity(Actor* actor)
{
    stActorVars& v = *actor->vars;
    if (actor->Has(ACTOR_ALIVE) && v.yvelocity != 0) actor->SetPos(v.x, v.y + v.yvelocity * gameState.motionFactor);
}

// False when Path Finish took the actor away.
bool moveAlongPaths(Actor* actor, const ActorRef& self)
{
    ActorPaths& paths = *worldServices().actorPaths;
    stActorVars& v = *actor->vars;
    const double factor = gameState.motionFactor;
    if (actor->xPath && actor->yPath) {
        stepPosition(v.pathxpos, actor->xPathDirection);
        stepPosition(v.pathypos, actor->xPathDirection);
        if (!wrapPosition(actor, self, v.pathxpos, actor->xPath, &v.pathypos, actor->yPath)) return false;
        if (actor->xPath && actor->yPath)
            actor->SetPos(wrappingAdd(paths.x(actor->xPath, v.pathxpos), actor->originX),
                          wrappingAdd(paths.y(actor->yPath, v.pathypos), actor->originY));
        return true;
    }
    if (actor->xPath) {
        stepPosition(v.pathxpos, actor->xPathDirection);
        if (!wrapPosition(actor, self, v.pathxpos, actor->xPath, nullptr, actor->yPath)) return false;
        if (actor->xPath)
            actor->SetPos(wrappingAdd(paths.x(actor->xPath, v.pathxpos), actor->originX),
                          actor->GetImage()->Transform().y >> 11);
        applyYVelocity(actor);
        return true;
    }
    if (!actor->yPath) {
        // Nothing runs between the x move and the y move: one SetPos to
        // where the two lead leaves the actor as they would.
        if (actor->Has(ACTOR_ALIVE) && (v.xvelocity != 0 || v.yvelocity != 0))
            actor->SetPos(v.xvelocity != 0 ? v.x + v.xvelocity * factor : v.x,
                          v.yvelocity != 0 ? v.y + v.yvelocity * factor : v.y);
        return true;
    }
    if (actor->Has(ACTOR_ALIVE) && v.xvelocity != 0) actor->SetPos(v.x + v.xvelocity * factor, v.y);
    stepPosition(v.pathypos, actor->yPathDirection);
    if (!wrapPosition(actor, self, v.pathypos, actor->yPath, nullptr, actor->xPath)) return false;
    if (actor->yPath)
        actor->SetPos(actor->GetImage()->Transform().x >> 11,
                      wrappingAdd(paths.y(actor->yPath, v.pathypos), actor->originY));
    return true;
}

void followMouse(Actor* actor)
{
    if (!actor->Has(ACTOR_ALIVE) || actor->followMouseMode == NONE_AXIS) return;
    KrImage* image = actor->OwnImage();
    KrImNode* parentNode = image ? image->Parent() : nullptr;
    if (!parentNode) return;
    int32_t ox = 0, oy = 0;
    parentNode->ScreenToObject(gameState.mouseX, gameState.mouseY, &ox, &oy);
    // The pointer's whole pixel in the parent: a parent placed left of or
    // above the origin stands a fraction off its pixel, which flooring
    // would turn into a pixel off the pointer.
    const int32_t mx = krFixedToPixel(ox), my = krFixedToPixel(oy);
    const int32_t ix = image->Transform().x >> 11, iy = image->Transform().y >> 11;
    switch (actor->followMouseMode) {
    case BOTH_AXIS: actor->SetPos(mx, my); break;
    case X_AXIS: actor->SetPos(mx, iy); break;
    case Y_AXIS: actor->SetPos(ix, my); break;
    default: break;
    }
}

// False when Animation Finish took the actor away.
bool stepAnimation(Actor* actor, const ActorRef& self)
{
    KrSprite* sprite = actor->Sprite();
    if (!sprite || actor->animationCounter == 0) return true;
    if (!(actor->Has(ACTOR_ACTIVE) || !inGameMode())) return true;
    const bool forward = actor->Has(ACTOR_ANIMATION_FORWARD);
    Sequence* sequence = actor->ShownSequence();
    if (sequence && sequence->kind != 0) {
        // A listed sequence: its own frame order and rate; animpos reports
        // the frame shown before the step.
        int32_t position = 0;
        const bool finished = sequence->NextFrame(forward, gameState.frameRate, position);
        actor->vars->animpos = sprite->Frame();
        // The sprite limits the frame to its animation; animpos keeps the
        // frame before the step. The frame is set before Animation Finish,
        // so that an animation or frame the event chooses stays shown.
        sprite->SetFrame(sequence->GetFrame(position));
        if (finished && inGameMode()) {
            fireEvent(*actor, ActorEvent::AnimationFinish);
            if (!self.get()) return false;
        }
    } else {
        const bool wrapped = sprite->AdvanceFrame(gameState.realFrameRate > 0 ? gameState.realFrameRate : 30, forward);
        actor->vars->animpos = sprite->Frame();
        if (wrapped && inGameMode()) {
            fireEvent(*actor, ActorEvent::AnimationFinish);
            if (!self.get()) return false;
        }
    }
    if (actor->animationCounter > 0) --actor->animationCounter;
    return true;
}

// The view's chain of local transforms when its composite was last
// recomputed: while they are the same the result is too, and the recompute
// that every actor's vision test asks for is skipped.
struct ViewChain {
    std::vector<std::pair<const KrImNode*, KrTransform>> nodes;
    int32_t width = -1, height = -1;

    bool Matches(const SlowCanvas* view) const
    {
        size_t i = 0;
        for (const KrImNode* n = view; n; n = n->Parent(), ++i) {
            if (i >= nodes.size() || nodes[i].first != n) return false;
            const KrTransform& a = nodes[i].second;
            const KrTransform& b = n->Transform();
            if (a.x != b.x || a.y != b.y || a.xScale != b.xScale || a.yScale != b.yScale) return false;
        }
        return i == nodes.size() && width == view->Width() && height == view->Height();
    }
    void Remember(const SlowCanvas* view)
    {
        nodes.clear();
        for (const KrImNode* n = view; n; n = n->Parent()) nodes.emplace_back(n, n->Transform());
        width = view->Width();
        height = view->Height();
    }
};
ViewChain lastViewChain;

}  // namespace

void UpdateActorFrame(Actor* actor)
{
    const bool gameMode = inGameMode();
    if (!actor->Has(ACTOR_ALIVE) && !(actor->Has(ACTOR_UPDATE_WHEN_STOPPED) && !gameMode)) {
        if (!gameMode && actor->Has(ACTOR_ANIMATED_WHEN_STOPPED)) fireEvent(*actor, ActorEvent::Animation);
        return;
    }
    // Only the hooks, which run in game mode, can take the actor away: it
    // is looked up again after each of them.
    const ActorRef self(actor);
    if (!moveAlongPaths(actor, self)) return;
    followMouse(actor);
    if (gameMode) {
        if (actor->Has(ACTOR_ACTIVE)) fireEvent(*actor, ActorEvent::Animation);
        if (!self.get()) return;
        if (gameState.firstFrameDone) {
            actor->CheckOutOfVision();
            if (!self.get()) return;
        }
        actor->CheckMoveFinish();
        if (!self.get()) return;
    }
    if (stepAnimation(actor, self)) worldServices().actorActions->runWaitForFrameActions(*actor);
}

void UpdateActorFrames()
{
    for (const ActorRef& ref : actorRegistry().Snapshot())
        if (Actor* actor = ref.get()) UpdateActorFrame(actor);
}

void SaveAnteriorPositions()
{
    ActorRegistry& registry = actorRegistry();
    // No hook runs here: the in-vision lists are walked as they are.
    registry.ForEachInVision([](Actor* actor) { actor->SaveAnteriorPosition(); });
    if (registry.viewActor) registry.viewActor->SaveAnteriorPosition();
}

void Actor::CheckOutOfVision()
{
    ActorRegistry& registry = actorRegistry();
    Actor* view = registry.viewActor;
    KrImage* image = OwnImage();
    SlowCanvas* viewImage = view && view->OwnImage() ? view->FrameImage() : nullptr;
    if (!image || !viewImage) return;
    const KrRect old = BoundsOf(image);
    bool viewInvalid = false;
    for (KrImNode* n = viewImage; n && !viewInvalid; n = n->Parent()) viewInvalid = n->IsInvalid();
    if (viewInvalid && !lastViewChain.Matches(viewImage)) {
        if (viewImage->Parent()) viewImage->Parent()->CalcTransformFromRoot();
        viewImage->CalcTransform();
        lastViewChain.Remember(viewImage);
    }
    // Mostly SetPos computed it a moment ago, and nothing changed since.
    if (!image->TransformIsCurrent()) image->CalcTransform();
    const KrRect& now = BoundsOf(image);
    if (krEngine && !(now.xmin == old.xmin && now.ymin == old.ymin && now.xmax == old.xmax && now.ymax == old.ymax))
        krEngine->DirtyList()->AddRect(old);

    const int32_t margin = gameState.viewMargin;
    const KrRect& vb = viewImage->Bounds();
    const KrRect area(wrappingSub(vb.xmin, margin), wrappingSub(vb.ymin, margin), wrappingAdd(vb.xmax, margin),
                      wrappingAdd(vb.ymax, margin));
    if (!now.IsEmpty()) {
        if (now.xmax >= area.xmin && now.xmin <= area.xmax && now.ymax >= area.ymin && now.ymin <= area.ymax) {
            Set(ACTOR_IN_VISION, true);
        } else {
            Set(ACTOR_IN_VISION, false);
            if (regions.empty()) {
                Set(ACTOR_DESTROY_OUT_OF_VISION, true);
                worldServices().actorActions->postMessage(*this, ACTOR_MSG_DELETE_OUT_OF_VISION);
            }
        }
    }
    if (!Has(ACTOR_IN_VISION) && Table() && worldServices().actorActions->hasOutOfVisionEvents(Table())) {
        const ActorRef self(this);
        fireEvent(*this, ActorEvent::OutOfVision);
        if (!self.get()) return;  // the event took the actor away
    }
    SetInVision(Has(ACTOR_IN_VISION));
}

void Actor::SetInVision(bool inVision)
{
    Set(ACTOR_IN_VISION, inVision);
    if (!Has(ACTOR_ALIVE)) return;
    if (Has(ACTOR_ACTIVE)) {
        if (!inVision && Table() && worldServices().actorActions->stopsOutOfVision(Table())) {
            Set(ACTOR_ACTIVE, false);
            worldServices().actorActions->postMessage(*this, ACTOR_MSG_LEAVE_VISION);
            if (Has(ACTOR_COLLISION_CANDIDATE)) worldServices().actorActions->postMessage(*this, ACTOR_MSG_FORGET);
        }
    } else if (inVision) {
        Set(ACTOR_ACTIVE, true);
        worldServices().actorActions->postMessage(*this, ACTOR_MSG_ENTER_VISION);
        if (Has(ACTOR_COLLISION_CANDIDATE)) actorRegistry().AddCollisionActor(this);
    }
}

void Actor::StartMove(Path* path)
{
    EndMovePath();
    movePath = xPath = yPath = path;
    originX = GetImage()->Transform().x >> 11;
    originY = GetImage()->Transform().y >> 11;
    vars->pathxpos = vars->pathypos = 0;
    Set(ACTOR_MOVING, true);
}

void Actor::CheckMoveFinish()
{
    if (!Has(ACTOR_MOVING) || xPath) return;
    const stActorVars& v = *vars;
    if ((v.xvelocity > 0 && moveTargetX <= v.x) || (v.yvelocity > 0 && moveTargetY <= v.y) ||
        (v.xvelocity < 0 && moveTargetX >= v.x) || (v.yvelocity < 0 && moveTargetY >= v.y))
        FinishMove();
}

void Actor::FinishMove()
{
    if (!Has(ACTOR_MOVING)) return;
    vars->xvelocity = vars->yvelocity = 0;
    Set(ACTOR_MOVING, false);
    if (!movePath) SetPos(moveTargetX, moveTargetY);
    EndMovePath();
    fireEvent(*this, ActorEvent::MoveFinish);
}
