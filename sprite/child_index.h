// The children of a node that has many, sorted into a grid over the node's
// subtree bounds by their own subtree bounds, so that a draw, a hit test or
// a collision test finds the children that meet an area without a walk over
// all of them. The tree marks the index stale whenever the children or
// their subtree bounds may have changed (a walk that visits the node, a
// child linked or unlinked); the next query builds it again.
//
// The index also lets a move of the parent reach its children lazily. When
// a walk finds that the parent's screen position moved by whole pixels and
// nothing else of it or of its children changed, and the children are plain
// sprites (no children, no repeating), only the children whose old or new
// bounds meet the window are recomputed: the others would only give the
// dirty list areas it clips away. Each of them keeps the values it had and
// the parent's position it followed then (its basis); whoever reads it
// first brings it up to date by the difference (KrImNode::CatchUp), which
// gives exactly what recomputing it would. The grid stays in the space of
// its last build, shifted by the whole pixels the parent moved since.
#pragma once
#include <cstdint>
#include <vector>
#include "sprite/bounds_grid.h"
#include "sprite/color_filter.h"
#include "sprite/fixed.h"
#include "sprite/rect.h"

class KrImNode;

class KrChildIndex {
public:
    // Worth keeping from this many children on.
    enum { MANY_CHILDREN = 64 };

    void MarkStale() { stale = true; }
    // The walk numbered walk recomputed every child: while no later walk
    // ran, the children move together (a scroll, most likely again next
    // frame), and the queries walk them rather than build the index anew
    // each frame.
    void RecomputedWhole(uint64_t walk)
    {
        stale = true;
        recomputedIn = walk;
    }
    // Replaces out by the children whose subtree bounds meet area, in
    // sibling order (back to front), and with repeating the repeating
    // sprites among them too, which collide beyond their bounds; false,
    // leaving out alone, when the index cannot serve (the children spread
    // over too large an area) and the caller walks the children itself.
    // lastWalk: the number of the tree's latest walk.
    bool FindMeeting(const KrImNode* parent, const KrRect& area, std::vector<KrImNode*>* out, bool repeating,
                     uint64_t lastWalk);

    // A child that followed the parent at (x, y) lags behind it.
    bool Lags(int32_t x, int32_t y) const { return x != walked.x || y != walked.y; }
    // Where the children follow the parent to now: its position at the
    // latest walk that recomputed them.
    int32_t FollowedX() const { return walked.x; }
    int32_t FollowedY() const { return walked.y; }
    // The walk is about to recompute every child of the parent, whose
    // composite values are new: first every child that lags is brought up
    // to where it was, so that its old area is dirtied.
    void RecomputingAll(KrImNode* parent);
    // The walk just recomputed the parent: when its children may follow it
    // lazily (see above), replaces out by those to recompute, in sibling
    // order and brought up to their old values, moves the grid along, and
    // answers true; otherwise false, and the walk recomputes them all.
    // window: where the dirty list keeps areas.
    bool Follow(KrImNode* parent, const KrRect& window, std::vector<KrImNode*>* out, uint64_t lastWalk);
    // A walk visits the parent without recomputing it: children it
    // recomputes follow the parent as it is now, which the others may not.
    void VisitedWithout(const KrImNode* parent);
    // The union of the children's subtree bounds, valid after Follow.
    KrRect ChildrenBounds() const { return Shifted(childrenBounds); }

private:
    void Build(const KrImNode* parent);
    // From the space of the last build to the screen's, and back.
    KrRect Shifted(const KrRect& r) const;
    KrRect Unshifted(const KrRect& r) const;
    // Appends to meeting the children that meet area (in screen space).
    void Query(const KrRect& area);
    // Replaces out by the children listed in meeting, each once, in sibling
    // order and brought up to date.
    void TakeMeeting(std::vector<KrImNode*>* out);

    bool stale = true;
    uint64_t recomputedIn = ~uint64_t(0);
    bool usable = false;
    KrRect covered;  // the parent's subtree bounds when built
    KrBoundsGrid grid;
    std::vector<KrImNode*> children;  // in sibling order
    std::vector<KrRect> bounds;       // their subtree bounds
    std::vector<int> repeatingOnes;   // the repeating sprites among them
    std::vector<int> meeting;

    // Whether the children may follow the parent lazily, as of the last
    // build (tried again at every build while they may).
    bool followers = true;
    // The pixels the parent moved since the last build, and at the build
    // the union of the children's subtree bounds and the range of their
    // composite positions (fixed point).
    int64_t shiftX = 0, shiftY = 0;
    KrRect childrenBounds;
    int64_t leastX = 0, mostX = 0, leastY = 0, mostY = 0;
    // The parent at the latest walk that recomputed the children, or let
    // them follow: position, scale, colour and whether it was shown. Only
    // such walks set it, and until the first one no child lags.
    bool walkedOnce = false;
    KrTransform walked;
    KrColorFilter walkedColor;
    bool walkedVisible = false;
    bool lagging = false;  // a child may lag
    // Children were recomputed while the parent stood elsewhere than where
    // the others follow it to; until all are recomputed none may follow.
    bool diverged = false;
    std::vector<int> found;  // scratch of Query
};
