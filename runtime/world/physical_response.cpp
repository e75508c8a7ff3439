#include "runtime/world/physical_response.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/contacts.h"
#include "runtime/world/event_context.h"
#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr double kLimit = 0.7;       // of the moved actor's own width and height
constexpr double kNearSquare = 0.9;  // smaller side over larger side above this
constexpr double kStep = 0.5;        // push-apart step along the normal, pixels

struct Vec {
    double x = 0, y = 0;
};

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

// An axis without a velocity of its own moves as far as the actor did in
// the last frame; an actor whose anterior position was never saved (no
// frame has ended with it in view) has not moved yet.
Vec velocity(const Actor* a)
{
    const stActorVars& v = *a->vars;
    const bool saved = a->Has(ACTOR_ANTERIOR_SAVED);
    const double movedX = saved ? v.x - a->anteriorX : 0, movedY = saved ? v.y - a->anteriorY : 0;
    return {finiteOrZero(v.xvelocity != 0 ? v.xvelocity : movedX),
            finiteOrZero(v.yvelocity != 0 ? v.yvelocity : movedY)};
}

Vec unit(Vec v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vec{v.x / length, v.y / length} : Vec{};
}

bool movesFirst(int moveType)
{
    return moveType == MOVE_EVENT_ACTOR_ONLY || moveType == MOVE_BOTH_ACTORS;
}

bool movesSecond(int moveType)
{
    return moveType == MOVE_COLLIDE_ACTOR_ONLY || moveType == MOVE_BOTH_ACTORS;
}

int spriteFrame(const Actor* a)
{
    return a->Sprite() ? a->Sprite()->Frame() : 0;
}

// Whether the actor shows another frame than at the end of the last frame;
// one whose anterior frame was never saved has not changed it.
bool frameChanged(const Actor* a)
{
    return a->Has(ACTOR_ANTERIOR_SAVED) && spriteFrame(a) != a->anteriorFrame;
}

// One actor moved by the normal: where it started, its size and where it is.
struct Mover {
    Actor* actor;
    bool moves;
    double homeX, homeY, x, y;
    double width, height;
    bool nearSquare;

    Mover(Actor* a, bool moves)
        : actor(a), moves(moves), homeX(a->vars->x), homeY(a->vars->y), x(homeX), y(homeY), width(a->GetWidth()),
          height(a->GetHeight())
    {
        const double small = std::min(width, height), large = std::max(width, height);
        nearSquare = small > 0 && small / large > kNearSquare;
    }
    // Moves by (dx, dy) unless that takes it past its limits; false then.
    bool Step(double dx, double dy, bool radial)
    {
        const double nx = x + dx, ny = y + dy;
        const double ox = nx - homeX, oy = ny - homeY;
        if (std::fabs(ox) > kLimit * width || std::fabs(oy) > kLimit * height) return false;
        if (radial && nearSquare && std::sqrt(ox * ox + oy * oy) > kLimit * height) return false;
        x = nx;
        y = ny;
        actor->SetPos(x, y);
        return true;
    }
    void GoHome()
    {
        if (moves) actor->SetPos(homeX, homeY);
        x = homeX;
        y = homeY;
    }
};

// The two images still overlap: the second's image and tiles against the
// first's image.
bool overlapping(Actor* first, Actor* second)
{
    if (KrImage::Collide(second->GetImage(), first->GetImage())) return true;
    if (!second->tiles || !second->tiles->BaseNode() || !krEngine) return false;
    KrImageList found;
    return krEngine->Tree()->CheckChildrenCollision(second->tiles->BaseNode(), first->GetImage(), &found) != 0;
}

// Scales a moving actor's velocity into its limits.
void limit(Vec& v, double width, double height, bool nearSquare)
{
    if (std::fabs(v.x) > kLimit * width) {
        const double s = kLimit * width / std::fabs(v.x);
        v.x *= s;
        v.y *= s;
    }
    if (std::fabs(v.y) > kLimit * height) {
        const double s = kLimit * height / std::fabs(v.y);
        v.x *= s;
        v.y *= s;
    }
    if (nearSquare && std::sqrt(v.x * v.x + v.y * v.y) > kLimit * height) {
        v.x *= kLimit;
        v.y *= kLimit;
    }
}

}  // namespace

double GetCollisionNormal(Actor* first, Actor* second, int moveType, bool angleOnly)
{
    Mover a(first, movesFirst(moveType)), b(second, movesSecond(moveType));
    const Vec ua = unit(velocity(first)), ub = unit(velocity(second));

    // With tiles on one side the other actor's image is the one moved.
    KrImage* moved = first->GetImage();
    KrImage* fixed = second->GetImage();
    bool throughChildren = false;
    if (first->tiles && first->tiles->BaseNode()) {
        moved = second->GetImage();
        fixed = first->tiles->BaseNode();
        throughChildren = true;
    } else if (second->tiles && second->tiles->BaseNode()) {
        fixed = second->tiles->BaseNode();
        throughChildren = true;
    }

    int nx = 0, ny = 0;
    KrImage::CollisionNormal(moved, fixed, &nx, &ny, throughChildren);
    // Too deep for a one-pixel move to tell: back off along the velocities.
    while (nx == 0 && ny == 0) {
        bool any = false;
        if (a.moves && (ua.x != 0 || ua.y != 0)) {
            if (!a.Step(-ua.x, -ua.y, false)) break;
            any = true;
        }
        if (b.moves && (ub.x != 0 || ub.y != 0)) {
            if (!b.Step(-ub.x, -ub.y, false)) break;
            any = true;
        }
        if (!any) break;
        KrImage::CollisionNormal(moved, fixed, &nx, &ny, throughChildren);
    }
    const double angle = nx == 0 && ny == 0 ? 0 : std::atan2(double(ny), double(nx));
    a.GoHome();
    b.GoHome();
    if (angleOnly) return angle;

    const double dx = std::cos(angle) * kStep, dy = std::sin(angle) * kStep;
    while (overlapping(first, second) && (a.moves || b.moves)) {
        if (a.moves && !a.Step(-dx, -dy, true)) break;
        if (b.moves && !b.Step(dx, dy, true)) break;
    }
    if (leaveInCollision(first, second)) fireEvent(*first, ActorEvent::CollisionFinish, {second});
    return angle;
}

void solveCollisionImpulse(double va[2], double vb[2], double ma, double mb, double angle)
{
    const double nx = std::cos(angle), ny = std::sin(angle);
    const double h = 2 * ((vb[0] - va[0]) * nx + (vb[1] - va[1]) * ny) / (ma + mb);
    va[0] += mb * h * nx;
    va[1] += mb * h * ny;
    vb[0] -= ma * h * nx;
    vb[1] -= ma * h * ny;
}

namespace builtin {

int PhysicalResponse(int moveType, int massType, double massEventActor, double massCollideActor,
                     double eventVelocityMultiplier, double collideVelocityMultiplier)
{
    if (moveType < MOVE_EVENT_ACTOR_ONLY || moveType > MOVE_BOTH_ACTORS) return 0;
    if (massType != USE_CALCULATED_MASS && massType != USE_SPECIFIED_MASS) return 0;
    if (!(massEventActor > 0) || !(massCollideActor > 0)) return 0;
    const ActorRegistry& registry = actorRegistry();
    Actor* event = currentEventActor();
    Actor* collide = currentCollideActor();
    if (!event || isActorCode(event) || !registry.IsActorValid(event)) return 0;
    if (!collide || isActorCode(collide) || !registry.IsActorValid(collide)) return 0;

    Vec vE = velocity(event), vK = velocity(collide);
    double mE = massEventActor, mK = massCollideActor;
    if (massType == USE_CALCULATED_MASS) {
        mE *= event->GetArea();
        mK *= collide->GetArea();
    }
    // An area of 0 (no frame, no opaque pixel) leaves nothing to exchange.
    if (!std::isfinite(mE + mK) || !(mE + mK > 0)) return 0;

    const Mover e(event, movesFirst(moveType)), k(collide, movesSecond(moveType));
    const ActorRef eventRef(event), collideRef(collide);
    const double angle = GetCollisionNormal(event, collide, moveType, false);
    // Collision Finish ran meanwhile; its actions may have ended either actor.
    if (!eventRef.get() || !collideRef.get()) return 1;

    if (frameChanged(collide) && e.moves) {
        event->vars->xvelocity = event->vars->yvelocity = 0;
        const Vec again = velocity(event);
        vK.x += again.x;
        vK.y += again.y;
    }
    if (frameChanged(event) && k.moves) {
        collide->vars->xvelocity = collide->vars->yvelocity = 0;
        const Vec again = velocity(collide);
        vE.x += again.x;
        vE.y += again.y;
    }
    double ve[2] = {vE.x, vE.y}, vk[2] = {vK.x, vK.y};
    solveCollisionImpulse(ve, vk, mE, mK, angle);
    vE = {ve[0], ve[1]};
    vK = {vk[0], vk[1]};
    if (e.moves) {
        limit(vE, e.width, e.height, e.nearSquare);
        event->vars->xvelocity = finiteOrZero(vE.x * eventVelocityMultiplier);
        event->vars->yvelocity = finiteOrZero(vE.y * eventVelocityMultiplier);
    }
    if (k.moves) {
        limit(vK, k.width, k.height, k.nearSquare);
        collide->vars->xvelocity = finiteOrZero(vK.x * collideVelocityMultiplier);
        collide->vars->yvelocity = finiteOrZero(vK.y * collideVelocityMultiplier);
    }
    return 1;
}

}  // namespace builtin
