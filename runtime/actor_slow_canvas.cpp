/*
 * Holds a size and turns it into bounds through the node's composite position and scale.
 */
#include "runtime/actor_slow_canvas.h"

SlowCanvas::SlowCanvas(Actor* owner_) : owner(owner_)
{
    userData = owner_;
}

void SlowCanvas::CalcTransform()
{
    KrImNode::CalcTransform();
    if (width <= 0 || height <= 0) {
        bounds.SetEmpty();
        return;
    }
    const int64_t x0 = composite.x >> 11, y0 = composite.y >> 11;
    // The product is taken in 64 bits so that it cannot overflow. Width 100 at xScale 1024 gives
    // 102400 >> 11 = 50, so xmax is x0 + 49; a side scaled to 0 still covers one pixel.
    const int64_t w = (int64_t(width) * composite.xScale) >> 11, h = (int64_t(height) * composite.yScale) >> 11;
    bounds = KrRect(int32_t(x0), int32_t(y0), int32_t(x0 + (w > 0 ? w : 1) - 1), int32_t(y0 + (h > 0 ? h : 1) - 1));
}

void SlowCanvas::QueryBoundingBox(KrRect* box)
{
    *box = width > 0 && height > 0 ? KrRect(0, 0, width - 1, height - 1) : KrRect();
}

void SlowCanvas::SetSize(int w, int h)
{
    width = w;
    height = h;
    KrImNode::Invalidate();
}

void SlowCanvas::SetPosSize(int x, int y, int w, int h)
{
    SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
    SetSize(w, h);
}
