/*
 * Gives an actor a resizable rectangle in the sprite engine's tree, with bounds and hit testing.
 * Size changes pass through SizeChanged, which recomputes the bounds and then copies the size to
 * the owner's variables. HitTest reads those stored bounds, so a new screen size counts only after
 * the next CalcTransform.
 */
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/world/actor.h"
#include "sprite/engine.h"
#include <algorithm>
#include <cstdlib>

namespace {

int32_t clampToInt32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// Far positions wrap as 32-bit fixed point rather than overflow.
int32_t fixedPosition(int32_t pixels)
{
    return int32_t(uint32_t(int64_t(pixels) * KR_FIXED_ONE));
}

}  // namespace

SlowCanvas::SlowCanvas(Actor* owner_) : owner(owner_)
{
    userData = owner_;
    hitTestable = 0;
    // Without an engine the screen size keeps its defaults until SetScreenSize is called.
    if (krEngine) SetScreenSize(krEngine->Window().Width(), krEngine->Window().Height());
}

void SlowCanvas::SetHitRules(bool whole, bool delegate, int32_t border)
{
    wholeRectangle = whole ? 1 : 0;
    delegated = delegate ? 1 : 0;
    borderWidth = border;
}

void SlowCanvas::SetMinimumSize(int32_t w, int32_t h)
{
    minWidth = w;
    minHeight = h;
}

void SlowCanvas::SetScreenSize(int32_t w, int32_t h)
{
    screenWidth = w;
    screenHeight = h;
}

void SlowCanvas::QueryBoundingBox(KrRect* box)
{
    // Positions and scales carry 11 fraction bits, and the far edges are inclusive: x 20480 (pixel
    // 10) with width 5 at scale 2048 spans 10 to 14. Adding 64 lifts a position up to 1/32 pixel
    // short of a whole pixel onto it. A zero width gives xmax below xmin.
    const int64_t x = composite.x, y = composite.y;
    box->xmin = clampToInt32((x + 64) >> 11);
    box->ymin = clampToInt32((y + 64) >> 11);
    box->xmax = clampToInt32(((int64_t(width) * composite.xScale + x + 64) >> 11) - 1);
    box->ymax = clampToInt32(((int64_t(height) * composite.yScale + y + 64) >> 11) - 1);
}

void SlowCanvas::CalcTransform()
{
    KrImNode::CalcTransform();
    // The bounds follow the size and the screen, set without a count.
    ForgetTransform();
    if (fullScreen)
        bounds = KrRect(0, 0, screenWidth - 1, screenHeight - 1);
    else
        QueryBoundingBox(&bounds);
}

bool SlowCanvas::HitTest(int x, int y, int, KrImageList* results)
{
    if (!MayBeHit()) return false;
    const KrRect& b = bounds;
    bool hit;
    if (wholeRectangle) {
        hit = b.HasInside(x, y);
    } else if (delegated && owner) {
        hit = owner->HitTest(x, y);
    } else {
        // Only the outline counts here, a band on both sides of each edge: border 2 around ymin 10
        // takes rows 8 to 12. The +1 terms make even border 0 two pixels thick. 64-bit differences
        // cannot overflow on clamped bounds.
        const int64_t w = borderWidth;
        const bool across = x >= b.xmin && x <= b.xmax, down = y >= b.ymin && y <= b.ymax;
        hit = ((std::llabs(int64_t(y) - b.ymin) <= w || std::llabs(int64_t(y) - b.ymax) <= w) && across) ||
              ((std::llabs(int64_t(x) - b.xmin) <= w || std::llabs(int64_t(x) - b.xmax) <= w) && down) ||
              ((int64_t(y) == int64_t(b.ymin) + 1 || int64_t(y) == int64_t(b.ymax) + 1) && across) ||
              ((int64_t(x) == int64_t(b.xmin) + 1 || int64_t(x) == int64_t(b.xmax) + 1) && down);
    }
    if (hit && results) results->PushBack(this);
    return hit;
}

void SlowCanvas::SizeChanged()
{
    CalcTransform();
    if (owner && owner->vars) {
        owner->vars->width = width;
        owner->vars->height = height;
    }
}

void SlowCanvas::SetSize(int w, int h)
{
    if (w >= minWidth) width = w;
    if (h >= minHeight) height = h;
    SizeChanged();
}

void SlowCanvas::SetPosSize(int x, int y, int w, int h)
{
    // Each axis is accepted or refused whole: a width below the minimum also keeps the old x,
    // while y and height may still change.
    int32_t px = local.x, py = local.y;
    if (w >= minWidth) {
        width = w;
        px = fixedPosition(x);
    }
    if (h >= minHeight) {
        height = h;
        py = fixedPosition(y);
    }
    if (px != local.x || py != local.y) SetPos(px, py);
    SizeChanged();
}
