// The children of a node that has many, sorted into a grid over the node's
// subtree bounds by their own subtree bounds, so that a draw, a hit test or
// a collision test finds the children that meet an area without a walk over
// all of them. The tree marks the index stale whenever the children or
// their subtree bounds may have changed (a walk that visits the node, a
// child linked or unlinked); the next query builds it again.
#pragma once
#include <cstdint>
#include <vector>
#include "sprite/bounds_grid.h"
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

private:
    void Build(const KrImNode* parent);

    bool stale = true;
    uint64_t recomputedIn = ~uint64_t(0);
    bool usable = false;
    KrRect covered;  // the parent's subtree bounds when built
    KrBoundsGrid grid;
    std::vector<KrImNode*> children;  // in sibling order
    std::vector<KrRect> bounds;       // their subtree bounds
    std::vector<int> repeatingOnes;   // the repeating sprites among them
    std::vector<int> meeting;
};
