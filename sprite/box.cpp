/*
 * Places, draws and hit-tests a box by handing the composite transform and colour to its resource,
 * which is deleted with the image only if the image made it.
 */
#include "sprite/box.h"
#include "sprite/paint.h"

KrBox::KrBox(int32_t width, int32_t height, uint32_t colour, int kind)
    : resource(new KrBoxResource("created", width, height, colour, kind)), ownsResource(true)
{
}

KrBox::KrBox(KrBoxResource* shown) : resource(shown), ownsResource(false) {}

KrBox::~KrBox()
{
    if (ownsResource) delete resource;
}

void KrBox::CalcTransform()
{
    KrImNode::CalcTransform();
    resource->CalcBounds(composite, &bounds);
}

void KrBox::QueryBoundingBox(KrRect* box)
{
    resource->CalcBounds(composite, box);
}

void KrBox::Draw(KrPaintTarget* target, const KrRect& clip)
{
    if (target->openGL)
        resource->DrawOpenGL(composite, compositeColor, TreeOrder());
    else
        resource->Draw(target, composite, compositeColor, clip);
}

bool KrBox::HitTest(int x, int y, int flags, KrImageList* results)
{
    // The bounds must reject outside points first: the outline test accepts px = 0 at whatever
    // height, even far below the box.
    if (!MayBeHit() || !bounds.HasInside(x, y)) return false;
    int px, py;
    ScreenToPixel(x, y, &px, &py);
    if (!resource->HitTestShape(px, py, flags & 1)) return false;
    if (results) results->PushBack(this);
    return true;
}

KrImNode* KrBox::Clone()
{
    // Built from the stored values, so the copy outlives this box and its resource.
    return new KrBox(resource->Width(), resource->Height(), resource->Colour(), resource->Kind());
}
