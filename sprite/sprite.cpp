/*
 * Keeps the current action and frame of a sprite and paints that frame once or tiled over the
 * clip. The setters change the state, keep the frame index inside the action and invalidate the
 * node. Drawing, hit tests and box queries call CatchUp before they use the composite transform.
 * Without a resource, action or frame nothing is drawn or hit and the bounds are empty.
 */
#include "sprite/sprite.h"
#include "sprite/engine.h"

KrSprite::KrSprite(KrSpriteResource* res, void* owner) : resource(res), action(res ? res->ActionAt(0) : nullptr)
{
    userData = owner;
}

void KrSprite::SetInfinite(int mode)
{
    if (mode == infiniteMode) return;
    infiniteMode = mode;
    KrImNode::Invalidate();
}

// The index must fit the current action, so this runs after either one changes. With 5 frames, 9
// becomes 4 and -1 becomes 0; -1 stays only while there are no frames.
void KrSprite::LimitFrame()
{
    int count = action ? action->NumFrames() : 0;
    if (count == 0)
        frame = -1;
    else if (frame < 0)
        frame = 0;
    else if (frame >= count)
        frame = count - 1;
}

void KrSprite::SetFrame(int index)
{
    if (index == frame) return;
    frame = index;
    LimitFrame();
    KrImNode::Invalidate();
}

void KrSprite::SetAction(const vekString& name)
{
    KrAction* a = resource ? resource->GetAction(name) : nullptr;
    // An unknown name leaves the sprite as it is, and naming the current action does not restart
    // it. After a real change the frame index is kept where it fits: frame 6 becomes 3 in an
    // action of 4 frames.
    if (!a || a == action) return;
    action = a;
    KrImNode::Invalidate();
    LimitFrame();
}

void KrSprite::SetActionById(uint32_t id)
{
    KrAction* a = resource ? resource->GetActionById(id) : nullptr;
    if (!a || a == action) return;
    action = a;
    KrImNode::Invalidate();
    LimitFrame();
}

bool KrSprite::AdvanceFrame(double fps, bool forward)
{
    // An action without frames (text and tile actors show one) never steps.
    if (!action || action->NumFrames() == 0) return false;
    if (!action->FrameTimerDue(frameTime, fps)) return false;
    const int count = action->NumFrames();
    int next;
    bool landed;
    // The landing is judged from the old frame, before SetFrame replaces it. With 4 frames,
    // forward from 2 gives 3 and reports landing, while from 3 it wraps to 0 and does not.
    // Backward, 1 gives 0 and reports landing, and 0 wraps to 3.
    if (forward) {
        next = (frame + 1) % count;
        landed = frame + 1 == count - 1;
    } else {
        landed = frame == 1;
        next = (frame == 0 ? count : frame) - 1;
    }
    SetFrame(next);
    return landed;
}

void KrSprite::BoundsFromFrame()
{
    KrFrame* f = CurrentFrame();
    if (f)
        f->CalcBounds(composite, &bounds);
    else
        bounds.SetEmpty();
}

void KrSprite::CalcTransform()
{
    KrImNode::CalcTransform();
    // Needs the composite transform, so it follows the base class's calculation. An axis that does
    // not repeat keeps these frame bounds below.
    BoundsFromFrame();
    if (!CurrentFrame() || !Tree()) return;
    // Repeated, the bounds follow the engine's window.
    if (infiniteMode != INFINITE_NONE) ForgetTransform();
    const KrRect& w = Tree()->Engine()->Window();
    if (infiniteMode & INFINITE_X) {
        bounds.xmin = w.xmin;
        bounds.xmax = w.xmax;
    }
    if (infiniteMode & INFINITE_Y) {
        bounds.ymin = w.ymin;
        bounds.ymax = w.ymax;
    }
}

namespace {

// Tile origins along one axis: from one tile before the clip, lined up with
// pos modulo size (truncating division), plus whatever tiles a frame offset
// (tile pixels start at origin + off) needs to reach both clip edges.
struct TileRange {
    // With pos 70, size 32, off 0 and lo 0, first is -32 + 6 = -26, and tiles follow at 6, 38 and
    // so on. An off of 40 would start the pixels at 14, so first steps back once to -58. The size
    // must be above 0, for the division and for the loop to end.
    int64_t first, size, off, lo, hi;
    TileRange(int64_t pos, int64_t size, int64_t off, int64_t lo, int64_t hi)
        : first((lo / size - 1) * size + pos % size), size(size), off(off), lo(lo), hi(hi)
    {
        while (first + off > lo) first -= size;
    }
    // The second test matters for a negative off, where a tile with its origin well past hi can
    // still have pixels inside the clip.
    bool Goes(int64_t t) const { return t < hi + size || t + off <= hi; }
};

}  // namespace

void KrSprite::Draw(KrPaintTarget* target, const KrRect& clip)
{
    CatchUp();
    if (ownerHasTiles && !IsDrawnInTree()) return;
    KrFrame* f = CurrentFrame();
    if (visible != KR_VISIBLE || !f) return;
    if (infiniteMode == INFINITE_NONE) {
        action->Draw(target, frame, composite, compositeColor, clip);
        return;
    }
    KrRect fb;
    f->CalcBounds(composite, &fb);
    const int64_t w = fb.Width(), h = fb.Height();
    if (w <= 0 || h <= 0) return;
    const int64_t x0 = composite.x >> KR_FIXED_SHIFT, y0 = composite.y >> KR_FIXED_SHIFT;
    const bool alongX = infiniteMode & INFINITE_X, alongY = infiniteMode & INFINITE_Y;
    TileRange rows(y0, h, fb.ymin - y0, clip.ymin, clip.ymax);
    TileRange cols(x0, w, fb.xmin - x0, clip.xmin, clip.xmax);
    KrTransform t = composite;
    // An axis that does not repeat runs once, at its own position: adding the size, which is above
    // 0 here, ends the loop.
    for (int64_t y = alongY ? rows.first : y0; alongY ? rows.Goes(y) : y == y0; y += h) {
        for (int64_t x = alongX ? cols.first : x0; alongX ? cols.Goes(x) : x == x0; x += w) {
            t.x = int32_t(x * KR_FIXED_ONE);
            t.y = int32_t(y * KR_FIXED_ONE);
            action->Draw(target, frame, t, compositeColor, clip);
        }
    }
}

void KrSprite::WrapHitPoint(int* px, int* py)
{
    CatchUp();
    KrFrame* f = CurrentFrame();
    if (!f) return;
    KrRect fb;
    f->CalcBounds(composite, &fb);
    // The frame's unscaled size; a period of 0 leaves the coordinate as it is.
    auto period = [](int32_t screenSize, int32_t scale) {
        return scale > 0 ? int64_t(screenSize / (scale / double(KR_FIXED_ONE))) : 0;
    };
    auto wrap = [](int* p, int64_t offset, int64_t size) {
        // The remainder takes the sign of the dividend, so a negative one is moved up by a period.
        // With offset 10 and size 32, pixel -5 gives -15, then 17, and ends as 27, inside 10..41.
        int64_t r = (int64_t(*p) - offset) % size;
        if (r < 0) r += size;
        *p = int(r + offset);
    };
    int64_t wp = period(fb.Width(), composite.xScale), hp = period(fb.Height(), composite.yScale);
    if ((infiniteMode & INFINITE_X) && wp > 0) wrap(px, f->offsetX, wp);
    if ((infiniteMode & INFINITE_Y) && hp > 0) wrap(py, f->offsetY, hp);
}

bool KrSprite::HitTest(int x, int y, int, KrImageList* results)
{
    CatchUp();
    if (!action || !MayBeHit()) return false;
    int px, py;
    ScreenToPixel(x, y, &px, &py);
    if (infiniteMode != INFINITE_NONE) WrapHitPoint(&px, &py);
    KrFrame* f = CurrentFrame();
    if (!f || !f->HitTestPixel(px, py)) return false;
    if (results) results->PushBack(this);
    return true;
}

void KrSprite::QueryBoundingBox(KrRect* box)
{
    CatchUp();
    KrFrame* f = CurrentFrame();
    if (f)
        f->CalcBounds(composite, box);
    else
        box->SetEmpty();
}

KrImNode* KrSprite::Clone()
{
    KrSprite* s = new KrSprite(resource);
    // The action comes first, because SetFrame limits the index to the frames of the action set at
    // that time.
    if (action) s->SetActionById(action->Id());
    s->SetFrame(frame);
    return s;
}
