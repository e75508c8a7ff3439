#include "sprite/image.h"
#include "sprite/engine.h"

void KrImage::AddDirtyArea(const KrRect& area)
{
    KrDirtyList* list = Tree()->Engine()->DirtyList();
    if (dirtyGeneration == list->Generation() && dirtyArea.Contains(area)) return;
    list->AddRect(area);
    if (area.IsEmpty()) return;
    dirtyArea = area;
    dirtyGeneration = list->Generation();
}

void KrImage::Invalidate(bool)
{
    CatchUp();
    bool visibleNow = IsVisibleInTree();
    // The walk calls this before and after the transform; when the bounds
    // came out as they were, or a move listed them already, nothing is added.
    if ((visibleNow || drawnLastTime) && Tree()) AddDirtyArea(bounds);
    drawnLastTime = visibleNow ? 1 : 0;
}

void KrImage::LeavingTree()
{
    CatchUp();
    if (drawnLastTime && Tree()) Tree()->Engine()->DirtyList()->AddRect(bounds);
}
