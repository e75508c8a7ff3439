#include "sprite/image.h"
#include "sprite/engine.h"

namespace {

// The image whose Invalidate(true) listed its bounds last, and those
// bounds. The tree walk calls Invalidate(true), CalcTransform and
// Invalidate(false) in a row for one node: when the transform left the
// bounds as they were, the area is listed already.
const KrImage* listedImage = nullptr;
KrRect listedBounds;

}  // namespace

void KrImage::Invalidate(bool before)
{
    bool visibleNow = IsVisibleInTree();
    const bool listed = !before && listedImage == this && listedBounds == bounds;
    listedImage = nullptr;
    if ((visibleNow || drawnLastTime) && Tree() && !listed) {
        Tree()->Engine()->DirtyList()->AddRect(bounds);
        if (before) {
            listedImage = this;
            listedBounds = bounds;
        }
    }
    drawnLastTime = visibleNow ? 1 : 0;
}

void KrImage::LeavingTree()
{
    if (drawnLastTime && Tree()) Tree()->Engine()->DirtyList()->AddRect(bounds);
}
