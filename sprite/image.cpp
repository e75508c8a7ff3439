#include "sprite/image.h"
#include "sprite/engine.h"

void KrImage::Invalidate(bool)
{
    bool visibleNow = IsVisibleInTree();
    if ((visibleNow || drawnLastTime) && Tree()) Tree()->Engine()->DirtyList()->AddRect(bounds);
    drawnLastTime = visibleNow ? 1 : 0;
}

void KrImage::LeavingTree()
{
    if (drawnLastTime && Tree()) Tree()->Engine()->DirtyList()->AddRect(bounds);
}
