#include "sprite/child_index.h"
#include <algorithm>
#include "sprite/sprite.h"

namespace {
// Beyond this many cells a grid costs more to build than a walk saves.
const int64_t kMostCells = int64_t(1) << 20;
}  // namespace

void KrChildIndex::Build(const KrImNode* parent)
{
    stale = false;
    covered = parent->SubtreeBounds();
    children.clear();
    bounds.clear();
    repeatingOnes.clear();
    const int64_t cells = covered.IsEmpty() ? 0
                                            : ((int64_t(covered.xmax) - covered.xmin) / 64 + 1) *
                                                  ((int64_t(covered.ymax) - covered.ymin) / 32 + 1);
    usable = cells > 0 && cells <= kMostCells;
    if (!usable) return;
    for (KrImNode* c = parent->FirstChild(); c; c = c->NextSibling()) {
        KrSprite* sprite = c->ToSprite();
        if (sprite && sprite->Infinite() != KrSprite::INFINITE_NONE) repeatingOnes.push_back(int(children.size()));
        children.push_back(c);
        bounds.push_back(c->SubtreeBounds());
    }
    grid.Build(bounds, covered);
}

bool KrChildIndex::FindMeeting(const KrImNode* parent, const KrRect& area, std::vector<KrImNode*>* out,
                               bool repeating, uint64_t lastWalk)
{
    if (stale || !(covered == parent->SubtreeBounds())) {
        if (recomputedIn == lastWalk) return false;
        Build(parent);
    }
    if (!usable) return false;
    out->clear();
    // Every child's subtree bounds lie inside the parent's.
    KrRect inside = area;
    intersectRect(inside, covered);
    meeting.clear();
    if (!inside.IsEmpty()) grid.FindMeeting(inside, &meeting);
    if (repeating) meeting.insert(meeting.end(), repeatingOnes.begin(), repeatingOnes.end());
    std::sort(meeting.begin(), meeting.end());
    meeting.erase(std::unique(meeting.begin(), meeting.end()), meeting.end());
    for (int i : meeting) out->push_back(children[size_t(i)]);
    return true;
}
