/*
 * Builds the actors that frame a game: definitions edited or placed by name, and the full-screen
 * world root with its embedded event canvas. Each constructor runs the shared Actor constructor
 * first, then installs its own event rules and adjusts the image that was made there. The root
 * publishes itself through the registry, where worldRootActor() and the Actor constructor look for
 * a default parent. Its zoom and position then drive the view scaling and the grid snapping.
 */
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/world/game_world.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include <algorithm>

namespace {

void windowSize(int32_t& w, int32_t& h)
{
    w = krEngine ? krEngine->Window().Width() : 0;
    h = krEngine ? krEngine->Window().Height() : 0;
}

// An ActorEdit's answers, as the header tells them.
constexpr EventRules kActorEditRules = EventRules::Except({
    {ActorEvent::Collision, EventRule::TakingInput},
    {ActorEvent::Timer, EventRule::TakingInput},
    {ActorEvent::KeyDown, EventRule::TakingInput},
    {ActorEvent::KeyUp, EventRule::TakingInput},
    {ActorEvent::MouseEnter, EventRule::TakingInput},
    {ActorEvent::MouseLeave, EventRule::TakingInput},
    {ActorEvent::MouseButtonDown, EventRule::InGameElseDrag},
    {ActorEvent::MouseButtonUp, EventRule::InGame},
    {ActorEvent::Animation, EventRule::InGame},
    {ActorEvent::AnimationFinish, EventRule::InGame},
    {ActorEvent::PathFinish, EventRule::InGame},
});

}  // namespace

Actor* worldRootActor()
{
    return actorRegistry().worldRoot;
}

// ---- ActorEdit ----

ActorEdit::ActorEdit(const vekString& name, Actor* parent, bool isView, int32_t type, int32_t width, int32_t height)
    : Actor(name, parent, isView ? ACTOR_TYPE_VIEW : type, width, height, nullptr, false, -1)
{
    SetRules(kActorEditRules);
    AddAnimation("icon", "tolviconActor.gif", 1, 1, -1, -1, 0);
    AddAnimation("text", "tolviconText.bmp", 1, 1, -1, -1, 0);
    // The base constructor starts x and y at 2147483647 and centres canvases and regions;
    // everything but the view is moved to 0,0 here.
    if (!isView) {
        originX = originY = 0;
        vars->pathxpos = vars->pathypos = 0;
        SetPos(0, 0);
    }
    SetDefined(true);
    // Ties the name to this record's address. The Actor destructor unbinds by the same address
    // while the actor is defined but not alive.
    worldServices().gameWorld->bindActor(name, actorRecordAddress(vars));
}

// Outside game mode the cursor is returned even with no frames set; in game mode a region, or a
// cursor with framesAcross 0, gives null.
const stCursor* ActorEdit::GetCursor()
{
    if (!inGameMode()) return &cursor;
    return Type() != ACTOR_TYPE_REGION && cursor.framesAcross ? &cursor : nullptr;
}

// ---- ActivationEventsCanvas ----

ActivationEventsCanvas::ActivationEventsCanvas()
    : Actor("vekActivationEventsCanvas", nullptr, ACTOR_TYPE_FRAME, 1000, 1000, nullptr, false, -1)
{
    SetRules(kNoPressRules);
    int32_t w = 0, h = 0;
    windowSize(w, h);
    FrameImage()->SetPosSize(w / 2, h / 2, 1000, 1000);
    FrameImage()->SetZDepth(60500);
    SetTransparency(0);
    FrameImage()->SetFullScreen(true);
    FrameImage()->SetHitTest(true);
    FrameImage()->SetHitRules(false, true, 2);
}

ActivationEventsCanvas::~ActivationEventsCanvas() = default;

bool ActivationEventsCanvas::HitTest(int32_t, int32_t)
{
    return false;
}

const char* ActivationEventsCanvas::GetTip()
{
    // No line of an activation event is ever selected in a game.
    return nullptr;
}

// ---- Axis ----

Axis::Axis() : Actor("Axis", nullptr, ACTOR_TYPE_FRAME, 1000, 1000, nullptr, false, -1)
{
    SetRules(kNoPressRules);
    eventsCanvas = std::make_unique<ActivationEventsCanvas>();
    windowSize(windowWidth, windowHeight);
    FrameImage()->SetPosSize(windowWidth / 2, windowHeight / 2, 1000, 1000);
    FrameImage()->SetZDepth(0);
    SetTransparency(0);
    FrameImage()->SetFullScreen(true);
    gameWidth = gameState.width;
    gameHeight = gameState.height;
    // Set last, so that the canvas built above does not pick this root as its parent.
    actorRegistry().worldRoot = this;
}

Axis::~Axis()
{
    // Cleared before the canvas goes, so that neither its destructor nor the base one finds this
    // root as a new home for children. A root registered later is left in place.
    if (actorRegistry().worldRoot == this) actorRegistry().worldRoot = nullptr;
    eventsCanvas.reset();
}

const stCursor* Axis::GetCursor()
{
    return nullptr;
}

const char* Axis::GetTip()
{
    return nullptr;
}

void Axis::SetScreenSize(int32_t width, int32_t height)
{
    windowWidth = width;
    windowHeight = height;
    for (SlowCanvas* frame : {FrameImage(), eventsCanvas ? eventsCanvas->FrameImage() : nullptr})
        if (frame) {
            frame->SetScreenSize(width, height);
            frame->CalcTransform();
        }
}

// Keeps the object point under the window centre fixed. That point is taken before the scale
// changes and projected again afterwards, and the image shifts by the difference: if it lands at
// 500 with the centre at 400, the image moves 100 pixels left.
void Axis::SetZoom(double newZoom)
{
    zoom = std::max(newZoom, 0.03125);
    KrImage* image = FrameImage();
    if (!image) return;
    int32_t cx = 0, cy = 0;
    image->ScreenToObject(windowWidth / 2, windowHeight / 2, &cx, &cy);
    const int32_t scale = toFixed(zoom);
    image->SetScale(scale, scale);
    image->CalcTransform();
    int32_t sx = 0, sy = 0;
    image->ObjectToScreen(cx >> 11, cy >> 11, &sx, &sy);
    const KrTransform& t = image->Transform();
    image->SetPos(t.x - (sx - (windowWidth / 2) * KR_FIXED_ONE), t.y - (sy - (windowHeight / 2) * KR_FIXED_ONE));
    image->CalcTransform();
}

void Axis::SnapToGrid(int32_t& x, int32_t& y) const
{
    if (!gridShown || !snapToGrid) return;
    const int32_t a = truncToInt32(gridWidth * zoom), b = truncToInt32(gridHeight * zoom);
    // A 20 pixel cell at zoom 0.03125 truncates to 0, which the divisions below cannot take.
    if (a <= 0 || b <= 0) return;
    const int32_t rootX = FrameImage() ? FrameImage()->Transform().x >> 11 : 0;
    const int32_t rootY = FrameImage() ? FrameImage()->Transform().y >> 11 : 0;
    const int32_t lineX = a * (x / a) + rootX % a, lineY = b * (y / b) + rootY % b;
    x = x >= lineX + a / 2 ? lineX + a : lineX;
    y = y >= lineY + b / 2 ? lineY + b : lineY;
}
