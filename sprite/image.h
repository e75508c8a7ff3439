// Drawable nodes: what every image shares, and the image that shows nothing.
#pragma once
#include "sprite/im_node.h"

class KrPaintTarget;
class KrResource;

class KrImage : public KrImNode {
public:
    KrImage* ToImage() override { return this; }
    void Invalidate(bool before) override;
    void LeavingTree() override;

    virtual void Draw(KrPaintTarget* target, const KrRect& clip) = 0;
    virtual void QueryBoundingBox(KrRect* box) = 0;
    virtual KrResource* Resource() = 0;
    virtual void SetSize(int /*w*/, int /*h*/) {}
    virtual void SetPosSize(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}

    bool IsBoxOnly() const { return boxOnly != 0; }
    void SetBoxOnly(bool on) { boxOnly = on ? 1 : 0; }

protected:
    uint8_t boxOnly = 0;       // collisions use the bounding box
    uint8_t drawnLastTime = 1; // visible at the last Invalidate
};

// The shared image of actors that show nothing; never in the tree.
class KrNullImage : public KrImage {
public:
    void CalcTransform() override {}
    void Draw(KrPaintTarget*, const KrRect&) override {}
    void QueryBoundingBox(KrRect* box) override { *box = KrRect(-1, -1, 0, 0); }
    KrResource* Resource() override { return nullptr; }
};
