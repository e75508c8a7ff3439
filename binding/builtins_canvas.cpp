// Drawing on the event actor's canvas, and points between the screen and
// the event actor's image. Each works at any time; the drawing does
// nothing for an event actor that is not a canvas.
#include "binding/builtins.h"
#include "runtime/events/action_execute.h"
#include "runtime/world/actor.h"
#include "sprite/canvas_resource.h"
#include "sprite/image.h"

namespace {

// Both out-arguments, read; false when either is missing or out of reach.
bool readPoint(int32_t& x, int32_t& y)
{
    // The second load runs only if the first succeeds, so x may already be changed when this
    // returns false. Callers must not use either value then.
    return loadBytes(argPointer(1), &x, sizeof x) && loadBytes(argPointer(2), &y, sizeof y);
}

// Each store is checked separately, so one may succeed where the other is refused.
void writePoint(int32_t x, int32_t y)
{
    storeInt(1, x);
    storeInt(2, y);
}

Value* screenToActorBuiltin(Value* r)
{
    Actor* actor = currentEventActor();
    int32_t x = 0, y = 0;
    if (!actor || !readPoint(x, y)) return resultInt(r, 0);
    int32_t ox = 0, oy = 0;
    actor->GetImage()->ScreenToObject(x, y, &ox, &oy);
    // The shift by 11 divides by 2048 and rounds down, dropping the fraction: 5000 becomes 2.
    writePoint(ox >> 11, oy >> 11);
    return resultInt(r, 0);
}

Value* actorToScreenBuiltin(Value* r)
{
    Actor* actor = currentEventActor();
    int32_t x = 0, y = 0;
    if (!actor || !readPoint(x, y)) return resultInt(r, 0);
    const KrTransform& t = actor->GetImage()->CompositeTransform();
    // A scale of 2048 leaves the coordinate as it is. With x = 10, xScale = 4096 and t.x = 2048,
    // the sum is 40960 + 2048 = 43008, which gives 21. The 64-bit type keeps the products from
    // overflowing, and only scale and offset take part.
    const int64_t sx = (int64_t(x) * 2048 * t.xScale / 2048 + t.x) / 2048;
    const int64_t sy = (int64_t(y) * 2048 * t.yScale / 2048 + t.y) / 2048;
    writePoint(int32_t(sx), int32_t(sy));
    return resultInt(r, 0);
}

Value* setpenBuiltin(Value* r)
{
    // Without an event actor the arguments are not even read. The prototype is void, but a wrapper
    // has to return a Value*, so it hands back 0.
    if (Actor* actor = currentEventActor()) actor->SetPen(argInt(1), argInt(2), argInt(3), argDouble(4), argInt(5));
    return resultInt(r, 0);
}

Value* movetoBuiltin(Value* r)
{
    if (Actor* actor = currentEventActor()) actor->PenMoveTo(argInt(1), argInt(2));
    return resultInt(r, 0);
}

Value* linetoBuiltin(Value* r)
{
    if (Actor* actor = currentEventActor()) actor->PenLineTo(argInt(1), argInt(2));
    return resultInt(r, 0);
}

Value* eraseBuiltin(Value* r)
{
    if (Actor* actor = currentEventActor()) actor->EraseCanvas(argInt(1), argInt(2), argInt(3), argDouble(4));
    return resultInt(r, 0);
}

Value* putpixelBuiltin(Value* r)
{
    if (Actor* actor = currentEventActor()) actor->PutPixel(argInt(1), argInt(2));
    return resultInt(r, 0);
}

Value* savecanvasBuiltin(Value* r)
{
    Actor* actor = currentEventActor();
    // The kind and the resource are both tested here because the resource pointer is followed
    // directly, whereas restoring goes through a method of the actor.
    if (actor && actor->Type() == ACTOR_TYPE_CANVAS && actor->CanvasResource()) actor->CanvasResource()->BackupPixels();
    return resultInt(r, 0);
}

Value* restorecanvasBuiltin(Value* r)
{
    if (Actor* actor = currentEventActor()) actor->RestoreCanvas();
    return resultInt(r, 0);
}

// The argument numbers in the wrappers follow the order in these prototypes, counted from 1.
// Changing a parameter list means changing the matching wrapper too.
const stBuiltinRow kRows[] = {
    {"setpen", "void setpen(int r, int g, int b, double transp, int pensize);", setpenBuiltin},
    {"moveto", "void moveto(int x, int y);", movetoBuiltin},
    {"lineto", "void lineto(int x, int y);", linetoBuiltin},
    {"erase", "void erase(int r, int g, int b, double transp);", eraseBuiltin},
    {"putpixel", "void putpixel(int x, int y);", putpixelBuiltin},
    {"savecanvas", "void savecanvas();", savecanvasBuiltin},
    {"restorecanvas", "void restorecanvas();", restorecanvasBuiltin},
    {"screen_to_actor", "void screen_to_actor(int *x, int *y);", screenToActorBuiltin},
    {"actor_to_screen", "void actor_to_screen(int *x, int *y);", actorToScreenBuiltin},
};

}  // namespace

void registerCanvasBuiltins()
{
    registerRows(kRows);
}
