// Points between the screen and the event actor's image.
#include "binding/builtins.h"
#include "runtime/action_execute.h"
#include "runtime/actor.h"
#include "sprite/image.h"

namespace {

// Both out-arguments, read; false when either is missing or out of reach.
bool readPoint(int32_t& x, int32_t& y)
{
    return loadBytes(argPointer(1), &x, sizeof x) && loadBytes(argPointer(2), &y, sizeof y);
}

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
    writePoint(ox >> 11, oy >> 11);
    return resultInt(r, 0);
}

Value* actorToScreenBuiltin(Value* r)
{
    Actor* actor = currentEventActor();
    int32_t x = 0, y = 0;
    if (!actor || !readPoint(x, y)) return resultInt(r, 0);
    const KrTransform& t = actor->GetImage()->CompositeTransform();
    const int64_t sx = ((int64_t(x) << 11) * t.xScale / 2048 + t.x) / 2048;
    const int64_t sy = ((int64_t(y) << 11) * t.yScale / 2048 + t.y) / 2048;
    writePoint(int32_t(sx), int32_t(sy));
    return resultInt(r, 0);
}

const stBuiltinRow kRows[] = {
    {"screen_to_actor", "void screen_to_actor(int *x, int *y);", screenToActorBuiltin},
    {"actor_to_screen", "void actor_to_screen(int *x, int *y);", actorToScreenBuiltin},
};

}  // namespace

void registerCanvasBuiltins()
{
    registerRows(kRows);
}
