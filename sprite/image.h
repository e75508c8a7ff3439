// Drawable nodes: what every image shares, and the image that shows nothing.
#pragma once
#include <climits>
#include "sprite/im_node.h"

class KrPaintTarget;
class KrResource;

class KrImage : public KrImNode {
    friend class AdjustInfiniteBounds;

public:
    KrImage* ToImage() override { return this; }
    void Invalidate(bool before) override;
    void LeavingTree() override;

    virtual void Draw(KrPaintTarget* target, const KrRect& clip) = 0;
    virtual void QueryBoundingBox(KrRect* box) = 0;
    virtual KrResource* Resource() = 0;
    virtual void SetSize(int /*w*/, int /*h*/) {}
    virtual void SetPosSize(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}

    // Gives the engine's dirty list an area (the image's bounds, or more),
    // unless the area is inside the one this image gave it last while the
    // list has not been emptied since.
    void AddDirtyArea(const KrRect& area);

    bool IsBoxOnly() const { return boxOnly != 0; }
    void SetBoxOnly(bool on) { boxOnly = on ? 1 : 0; }

    // Collision (image_collision.cpp). Sprites, canvases and box-only images
    // collide; a box-only image counts its whole bounding box as opaque.
    //
    // Pixels p and q overlap in, 0 meaning no collision: 0 as well when their
    // bounds do not meet, when either or an ancestor is hidden, or when either
    // is wholly transparent. A sprite repeating along one axis is counted at
    // every repetition the other image meets; one repeating along both never
    // collides.
    static int CollisionCount(KrImage* p, KrImage* q) { return CollisionCountUpTo(p, q, INT_MAX); }
    // Whether CollisionCount(p, q) != 0, from the first rows found to meet.
    static bool Collide(KrImage* p, KrImage* q) { return CollisionCountUpTo(p, q, 1) != 0; }
    // The count, which may stop once it reaches enough: exact below enough,
    // otherwise at least enough (see KrHitMask::CountOverlap).
    static int CollisionCountUpTo(KrImage* p, KrImage* q, int enough);
    // The count on the two images' current bounds and collision maps alone.
    static int CollisionMapOverlap(KrImage* a, KrImage* b, int enough = INT_MAX);
    // How the count against other changes as image moves one pixel:
    // x := count one pixel right minus one pixel left, y := one pixel down
    // minus one pixel up. Through children, a count of 0 falls back to
    // image against other's direct children. Image goes back to its place
    // afterwards, left invalid for the next walk.
    static void CollisionNormal(KrImage* image, KrImage* other, int* x, int* y, bool throughChildren);

protected:
    // What every hit test asks first: the image is hit-testable, shown with
    // its ancestors, and not wholly transparent.
    bool MayBeHit() const { return hitTestable && IsVisibleInTree() && compositeColor.Alpha() != 0; }
    // The screen point (x, y) in the image's whole pixels.
    void ScreenToPixel(int x, int y, int* px, int* py) const
    {
        int32_t ox, oy;
        ScreenToObject(x, y, &ox, &oy);
        *px = krFixedToPixel(ox);
        *py = krFixedToPixel(oy);
    }

    uint8_t boxOnly = 0;        // collisions use the bounding box
    uint8_t drawnLastTime = 1;  // visible at the last Invalidate

private:
    // The last area of AddDirtyArea and the dirty list's generation then.
    KrRect dirtyArea;
    uint64_t dirtyGeneration = 0;
};

// The shared image of actors that show nothing; never in the tree.
class KrNullImage : public KrImage {
public:
    void CalcTransform() override {}
    void Draw(KrPaintTarget*, const KrRect&) override {}
    void QueryBoundingBox(KrRect* box) override { *box = KrRect(-1, -1, 0, 0); }
    KrResource* Resource() override { return nullptr; }
};
