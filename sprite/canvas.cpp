/*
 * Shows a shared pixel store through the composite transform. The constructor and destructor keep
 * the resource's list of canvases in step with the live ones, while placement, drawing and hits
 * read the store afresh on each call.
 */
#include "sprite/canvas.h"

KrCanvas::KrCanvas(KrCanvasResource* shown, void* owner) : resource(shown)
{
    resource->AddCanvas(this);
    userData = owner;
}

KrCanvas::~KrCanvas()
{
    resource->RemoveCanvas(this);
}

void KrCanvas::CalcTransform()
{
    KrImNode::CalcTransform();
    resource->Store().CalcBounds(composite, &bounds);
}

void KrCanvas::QueryBoundingBox(KrRect* box)
{
    resource->Store().CalcBounds(composite, box);
}

void KrCanvas::Draw(KrPaintTarget* target, const KrRect& clip)
{
    if (visible != KR_VISIBLE || bounds.IsEmpty() || !bounds.Intersect(clip)) return;
    resource->Store().Draw(composite, TreeOrder(), target, compositeColor, clip);
}

bool KrCanvas::HitTest(int x, int y, int, KrImageList* results)
{
    if (!MayBeHit() || !bounds.HasInside(x, y)) return false;
    int px, py;
    ScreenToPixel(x, y, &px, &py);
    const KrPixelStore& store = resource->Store();
    // Guards the Row read below, since a point inside the screen bounds need not map to a stored
    // pixel.
    if (px < 0 || py < 0 || px >= store.Width() || py >= store.Height()) return false;
    // Pixels take four bytes with alpha last, so px = 5 reads byte 23.
    if (store.HasAlpha() && store.Row(py)[size_t(px) * 4 + 3] == 0) return false;
    if (results) results->PushBack(this);
    return true;
}

KrImNode* KrCanvas::Clone()
{
    return new KrCanvas(resource);
}

void KrCanvas::SetSize(int w, int h)
{
    // The store is shared, so this resizes what every canvas on the resource shows.
    resource->Store().Resize(w, h);
}

void KrCanvas::SetPosSize(int x, int y, int w, int h)
{
    // Far positions wrap as 32-bit fixed point rather than overflow.
    SetPos(int32_t(uint32_t(int64_t(x) * KR_FIXED_ONE)), int32_t(uint32_t(int64_t(y) * KR_FIXED_ONE)));
    SetSize(w, h);
}
