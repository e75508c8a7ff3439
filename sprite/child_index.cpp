/*
 * Keeps a parent's children in a grid of their bounds, finds those that meet an area, and picks
 * the few to recompute when the parent moves. FindMeeting and Follow rebuild the grid when it no
 * longer fits, gather child indices in meeting, and let TakeMeeting turn them into nodes.
 * RecomputingAll, Follow and VisitedWithout compare the parent with walked, the state its children
 * follow. Lagging children are brought up to date against that state, so it changes only after
 * they have caught up.
 */
#include "sprite/child_index.h"
#include <algorithm>
#include <climits>
#include "sprite/sprite.h"

namespace {
// Beyond this many cells a grid costs more to build than a walk saves.
const int64_t kMostCells = int64_t(1) << 20;

bool fitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

int32_t clampInt32(int64_t v)
{
    return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}
}  // namespace

void KrChildIndex::Build(const KrImNode* parent)
{
    stale = false;
    shiftX = shiftY = 0;
    covered = parent->SubtreeBounds();
    children.clear();
    bounds.clear();
    repeatingOnes.clear();
    // Counts cells of 64 by 32 pixels in 64 bits: bounds 0..639 by 0..319 give 10 * 10 = 100. An
    // empty or too large extent returns with stale already cleared, so later queries fail at once
    // until the index is marked stale or the bounds change.
    const int64_t cells = covered.IsEmpty() ? 0
                                            : ((int64_t(covered.xmax) - covered.xmin) / 64 + 1) *
                                                  ((int64_t(covered.ymax) - covered.ymin) / 32 + 1);
    usable = cells > 0 && cells <= kMostCells;
    if (!usable) return;
    followers = true;
    childrenBounds.SetEmpty();
    leastX = leastY = INT32_MAX;
    mostX = mostY = INT32_MIN;
    for (KrImNode* c = parent->FirstChild(); c; c = c->NextSibling()) {
        KrSprite* sprite = c->ToSprite();
        if (sprite && sprite->Infinite() != KrSprite::INFINITE_NONE) repeatingOnes.push_back(int(children.size()));
        if (!sprite || sprite->Infinite() != KrSprite::INFINITE_NONE || c->FirstChild()) followers = false;
        children.push_back(c);
        bounds.push_back(c->SubtreeBounds());
        if (!bounds.back().IsEmpty()) {
            if (childrenBounds.IsEmpty())
                childrenBounds = bounds.back();
            else
                unionRect(childrenBounds, bounds.back());
        }
        const KrTransform& t = c->CompositeTransform();
        leastX = std::min<int64_t>(leastX, t.x);
        mostX = std::max<int64_t>(mostX, t.x);
        leastY = std::min<int64_t>(leastY, t.y);
        mostY = std::max<int64_t>(mostY, t.y);
    }
    grid.Build(bounds, covered);
}

KrRect KrChildIndex::Shifted(const KrRect& r) const
{
    if (r.IsEmpty()) return r;
    return KrRect(int32_t(r.xmin + shiftX), int32_t(r.ymin + shiftY), int32_t(r.xmax + shiftX),
                  int32_t(r.ymax + shiftY));
}

KrRect KrChildIndex::Unshifted(const KrRect& r) const
{
    // Clamped because taking the shift off an area near the end of the 32-bit range can leave that
    // range.
    return KrRect(clampInt32(r.xmin - shiftX), clampInt32(r.ymin - shiftY), clampInt32(r.xmax - shiftX),
                  clampInt32(r.ymax - shiftY));
}

void KrChildIndex::Query(const KrRect& area)
{
    // Every child's subtree bounds lie inside the parent's.
    KrRect inside = Unshifted(area);
    intersectRect(inside, covered);
    found.clear();
    if (!inside.IsEmpty()) grid.FindMeeting(inside, &found);
    meeting.insert(meeting.end(), found.begin(), found.end());
}

void KrChildIndex::TakeMeeting(std::vector<KrImNode*>* out)
{
    // Indices were given out in sibling order, so sorting restores back to front, and a child
    // found twice is dropped: 5, 2, 2, 7 becomes 2, 5, 7.
    std::sort(meeting.begin(), meeting.end());
    meeting.erase(std::unique(meeting.begin(), meeting.end()), meeting.end());
    out->clear();
    for (int i : meeting) {
        KrImNode* c = children[size_t(i)];
        c->CatchUp();
        out->push_back(c);
    }
}

bool KrChildIndex::FindMeeting(const KrImNode* parent, const KrRect& area, std::vector<KrImNode*>* out, bool repeating,
                               uint64_t lastWalk)
{
    if (stale || !(Shifted(covered) == parent->SubtreeBounds())) {
        // Declining here leaves the index stale, so a parent whose children are recomputed on
        // every walk never pays for a build.
        if (recomputedIn == lastWalk) return false;
        Build(parent);
    }
    if (!usable) return false;
    meeting.clear();
    Query(area);
    if (repeating) meeting.insert(meeting.end(), repeatingOnes.begin(), repeatingOnes.end());
    TakeMeeting(out);
    return true;
}

void KrChildIndex::RecomputingAll(KrImNode* parent)
{
    const KrTransform& now = parent->composite;
    // Even when no child lags, a moved parent needs each basis rewritten, or the recomputed
    // children would seem to lag once walked is replaced below. CatchUp comes first, while walked
    // still holds the old position.
    if (lagging || Lags(now.x, now.y)) {
        for (KrImNode* c = parent->FirstChild(); c; c = c->NextSibling()) {
            c->CatchUp();
            c->basisX = now.x;
            c->basisY = now.y;
        }
    }
    lagging = diverged = false;
    walkedOnce = true;
    walked = now;
    walkedColor = parent->compositeColor;
    walkedVisible = parent->IsVisibleInTree();
}

void KrChildIndex::VisitedWithout(const KrImNode* parent)
{
    const KrTransform& now = parent->composite;
    if (Lags(now.x, now.y) || now.xScale != walked.xScale || now.yScale != walked.yScale ||
        !walkedColor.SameAs(parent->compositeColor))
        diverged = true;
}

bool KrChildIndex::Follow(KrImNode* parent, const KrRect& window, std::vector<KrImNode*>* out, uint64_t lastWalk)
{
    const KrTransform& now = parent->composite;
    const int64_t dx = int64_t(now.x) - walked.x, dy = int64_t(now.y) - walked.y;
    // Moved by whole pixels from where the children follow it to, and
    // nothing else of the parent changed.
    if (!walkedOnce || diverged || !followers || dx % KR_FIXED_ONE != 0 || dy % KR_FIXED_ONE != 0 ||
        now.xScale != walked.xScale || now.yScale != walked.yScale || !walkedColor.SameAs(parent->compositeColor) ||
        walkedVisible != parent->IsVisibleInTree())
        return false;
    if (stale || !(Shifted(covered) == parent->SubtreeBounds())) {
        if (recomputedIn == lastWalk) return false;
        Build(parent);
    }
    // Build may just have changed both answers.
    if (!usable || !followers) return false;
    const int64_t px = dx / KR_FIXED_ONE, py = dy / KR_FIXED_ONE;
    // The children's positions and bounds stay inside the 32-bit range,
    // where moving them is adding the difference.
    const int64_t toX = (shiftX + px) * KR_FIXED_ONE, toY = (shiftY + py) * KR_FIXED_ONE;
    // Positions date from the build, so the whole shift counts: 3 pixels moved earlier and 2 now
    // test them at 5 * KR_FIXED_ONE. Refusing before shiftX and walked change leaves the state
    // intact for a full recompute.
    if (!fitsInt32(leastX + toX) || !fitsInt32(mostX + toX) || !fitsInt32(leastY + toY) || !fitsInt32(mostY + toY))
        return false;
    if (!childrenBounds.IsEmpty() &&
        (!fitsInt32(childrenBounds.xmin + shiftX + px) || !fitsInt32(childrenBounds.xmax + shiftX + px) ||
         !fitsInt32(childrenBounds.ymin + shiftY + py) || !fitsInt32(childrenBounds.ymax + shiftY + py)))
        return false;
    // The children whose old bounds or new bounds meet the window.
    meeting.clear();
    // With a window of 0..99 and a move of -50, a child at 20..30 leaves and only this query finds
    // it; one at 130..140 arrives at 80..90 and only the query after the shift does.
    Query(window);
    shiftX += px;
    shiftY += py;
    Query(window);
    // Brought to their old values, which the walk dirties before it
    // recomputes them, they count as following the parent where it is now.
    TakeMeeting(out);
    for (KrImNode* c : *out) {
        c->basisX = now.x;
        c->basisY = now.y;
    }
    lagging = true;
    // Scale, colour and visibility were found equal above, so only the position needs storing.
    walked.x = now.x;
    walked.y = now.y;
    return true;
}
