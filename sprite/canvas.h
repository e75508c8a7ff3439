// The image that shows the pixels of a canvas resource. Several canvases
// may show one resource; each is in the resource's list for its whole life,
// so that a change of the pixels redraws all of them. The resource is not
// owned and must outlive its canvases.
#pragma once
#include "sprite/canvas_resource.h"
#include "sprite/image.h"

class KrCanvas : public KrImage {
public:
    KrCanvas(KrCanvasResource* resource, void* owner = nullptr);
    ~KrCanvas() override;

    KrCanvas* ToCanvas() override { return this; }
    // Hits the pixels of the block; with the store's alpha only those whose
    // alpha byte is not 0. The flags are not read.
    bool HitTest(int x, int y, int flags, KrImageList* results) override;
    // A new canvas on the same resource, without owner.
    KrImNode* Clone() override;
    void CalcTransform() override;
    void Draw(KrPaintTarget* target, const KrRect& clip) override;
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override { return resource; }
    // Resizes the resource's pixels (sizes below 15 change nothing).
    void SetSize(int w, int h) override;
    // Moves the canvas to (x, y) pixels, then resizes as SetSize.
    void SetPosSize(int x, int y, int w, int h) override;

    KrCanvasResource* CanvasResource() const { return resource; }

private:
    KrCanvasResource* resource;
};
