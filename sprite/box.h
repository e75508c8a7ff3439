// The image that shows a box resource: an outline, a filled rectangle or a
// cross.
#pragma once
#include "sprite/box_resource.h"
#include "sprite/image.h"

class KrBox : public KrImage {
public:
    // Makes a box resource named "created" and owns it.
    KrBox(int32_t width, int32_t height, uint32_t colour, int kind);
    // Shows a resource that stays with its owner.
    explicit KrBox(KrBoxResource* resource);
    ~KrBox() override;

    KrBox* ToBox() override { return this; }
    // Bit 0 of flags tests the whole box instead of the shape.
    bool HitTest(int x, int y, int flags, KrImageList* results) override;
    // A box of the same size, colour and kind that owns a new resource.
    KrImNode* Clone() override;
    void CalcTransform() override;
    void Draw(KrPaintTarget* target, const KrRect& clip) override;
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override { return resource; }

    KrBoxResource* BoxResource() const { return resource; }

private:
    KrBoxResource* resource;
    bool ownsResource;
};
