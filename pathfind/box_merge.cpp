// Merging of the obstacle boxes (GeoPathFinder::MergeBoxes).
//
// The merge walks the boxes in tree order. Checking a box collects the boxes
// whose rectangles meet its own (its neighbourhood) and merges pairs among
// them; the first box whose check merges anything starts a chain (the
// survivor is checked again until nothing merges), after which the walk
// begins again from the first box, since the tree has changed. The merge
// ends with a walk that passes every box without a merge.
//
// Whether a check merges depends only on the boxes of the neighbourhood,
// not on the tree's shape. So rather than checking every box on every walk,
// the merge marks the boxes whose check would merge (the mergeable boxes)
// in the tree and goes straight to the first marked box in tree order,
// which the tree's counts of marked entries find in one descent. At the
// start the neighbourhoods come from a grid of the boxes' rectangles (each
// box's own search when a grid would cost too much); after a chain only
// the boxes meeting a rectangle the chain removed or grew need a fresh
// check. The chains, and so the boxes left and the tree's shape, are
// exactly those of checking every box on every walk, at a cost near
// n log n instead of n per merge.
//
// Until a box grows, the grid's rectangles stay those of the boxes left,
// and the grid, told of every box removed, answers the fresh checks and
// the check of a chain's survivor without a search of the tree; the tree
// is searched only for the neighbourhood a chain merges, whose order
// decides which pairs merge.
//
// That needs rectangles whose min is at most their max on both axes (no NaN,
// no negative size), so that a search finds every box meeting a rectangle
// and a branch's cover holds the rectangles under it. While any rectangle
// is otherwise, the walk checks every box in turn and reads no mark. Each
// merge sets every mark afresh.
#include "pathfind/geo_path_finder.h"
#include "pathfind/meet_grid.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

bool ordered(const RTreeRect& r)
{
    return r.min[0] <= r.max[0] && r.min[1] <= r.max[1];
}

enum class Merge { none, swallow, unite };

// What merging b into a does: b vanishes when it lies inside a; a grows
// over b when the two touch and share a width and centre x, or a height and
// centre y.
Merge mergeOf(const BoxShape& a, const BoxShape& b)
{
    if (BoxShape::Contains(b, a)) return Merge::swallow;
    if (((a.w == b.w && a.cx == b.cx) || (a.h == b.h && a.cy == b.cy)) && BoxShape::Touches(a, b)) return Merge::unite;
    return Merge::none;
}

// Whether b's rectangle lies within a's on the axis, give or take the
// rounding of BoxShape::Contains's tests of b's corners: a few units in the
// last place of the coordinates.
bool nearlyWithin(const RTreeRect& b, const RTreeRect& a, int axis)
{
    const double slack = 0x1p-20 * (std::fabs(double(a.min[axis])) + std::fabs(double(a.max[axis])) +
                                    std::fabs(double(b.min[axis])) + std::fabs(double(b.max[axis]))) +
                         0x1p-120;
    return double(b.min[axis]) >= double(a.min[axis]) - slack && double(b.max[axis]) <= double(a.max[axis]) + slack;
}

// False only when the boxes filed under the rectangles (ordered) cannot
// merge either way, so that the boxes themselves need no reading: a box
// that swallows the other holds its rectangle, and two that unite share a
// centre and size on one axis, and so the same span of rectangle there.
bool mightMerge(const RTreeRect& a, const RTreeRect& b)
{
    for (int axis = 0; axis < 2; ++axis)
        if (a.min[axis] == b.min[axis] && a.max[axis] == b.max[axis]) return true;
    return (nearlyWithin(b, a, 0) && nearlyWithin(b, a, 1)) || (nearlyWithin(a, b, 0) && nearlyWithin(a, b, 1));
}

// Whether some ordered pair of distinct boxes in the list merges.
bool anyMerge(const std::vector<Box*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < list.size(); ++j)
            if (i != j && list[i] != list[j] && mergeOf(*list[i], *list[j]) != Merge::none) return true;
    return false;
}

// The smallest rectangle holding every one of the (ordered) rectangles.
RTreeRect coverOf(const std::vector<RTreeRect>& rects)
{
    RTreeRect cover = rects.front();
    for (const RTreeRect& r : rects) cover = combineRects(cover, r);
    return cover;
}

// The most boxes a recheck picks neighbourhoods out of, box by box.
constexpr size_t maxPicked = 128;

}  // namespace

// While `current`, every box in the tree was filed in the grid and none has
// grown since, so the grid's rectangles are the boxes': `held` tells the
// positions whose boxes are still in the tree, and `marked` their marks.
struct GeoPathFinder::MergeGrid {
    MeetGrid cells;
    std::vector<Box*> boxes;      // by index in the rectangles filed
    std::vector<uint8_t> held;    // by position
    std::vector<uint8_t> marked;  // by position
    std::vector<int32_t> near;    // scratch: positions to check afresh
    bool current = false;

    Box* BoxAt(size_t p) const { return boxes[size_t(cells.IndexAt(p))]; }

    // The position of a box still held, or -1.
    int32_t PositionOf(const Box* box) const
    {
        int32_t found = -1;
        cells.ForEachFiledLike(box->Rect(), [&](int32_t q) {
            if (held[size_t(q)] && BoxAt(size_t(q)) == box) found = q;
        });
        return found;
    }

    // The box is about to leave the tree.
    void Forget(const Box* box)
    {
        const int32_t p = PositionOf(box);
        if (p < 0) {
            current = false;
        } else {
            held[size_t(p)] = 0;
        }
    }

    // Whether the check of the held box at p would merge anything: its
    // neighbourhood is the box and the held boxes meeting it.
    bool MergesAround(int32_t p, std::vector<Box*>& list) const
    {
        list.clear();
        list.push_back(BoxAt(size_t(p)));
        cells.ForEachMeeting(p, [&](int32_t q) {
            if (held[size_t(q)]) list.push_back(BoxAt(size_t(q)));
        });
        return anyMerge(list);
    }
};

bool GeoPathFinder::CollectBoxHit(Box* box, void* list)
{
    static_cast<std::vector<Box*>*>(list)->push_back(box);
    return true;
}

bool GeoPathFinder::MergeBoxes()
{
    std::vector<Box*> list;
    MergeGrid grid;
    bool marking = MarkMergeable(grid, list);

    bool fusedAny = false;
    std::vector<RTreeRect> changes;
    while (Box* box = FirstToMerge(marking, list)) {
        changes.clear();
        const Box* searched = nullptr;
        for (;;) {
            if (searched && grid.current) {
                // No box has grown: when the survivor is the box searched,
                // the boxes meeting it are those left in the list, among
                // which nothing merges; else the grid tells its neighbours.
                if (box == searched) break;
                const int32_t p = grid.PositionOf(box);
                if (p >= 0 && !grid.MergesAround(p, list)) break;
            }
            list.clear();
            tree.Search(box->Rect(), CollectBoxHit, &list);
            if (list.size() < 2 || !MergeBoxList(list, changes, grid)) break;
            searched = box;
            box = list.front();
        }
        if (changes.empty()) break;  // cannot happen: the box was mergeable
        fusedAny = true;
        if (marking) marking = Recheck(changes, grid, list);
    }
    boxesAltered = false;
    return fusedAny;
}

bool GeoPathFinder::WouldMerge(Box* box, std::vector<Box*>& list) const
{
    list.clear();
    tree.Search(box->Rect(), CollectBoxHit, &list);
    return anyMerge(list);
}

bool GeoPathFinder::MarkMergeable(MergeGrid& merge, std::vector<Box*>& list)
{
    std::vector<Box*>& boxes = merge.boxes;
    std::vector<RTreeRect> rects;
    boxes.reserve(size_t(tree.Count()));
    rects.reserve(boxes.capacity());
    bool allOrdered = true;
    Tree::NodeOrder nodes;
    tree.ForEachEntry(
        [&](const RTreeRect& rect, Box* box) {
            allOrdered &= ordered(rect);
            boxes.push_back(box);
            rects.push_back(rect);
        },
        &nodes);
    if (!allOrdered) return false;
    std::vector<char> mergeable(boxes.size(), 0);
    MeetGrid& grid = merge.cells;
    const bool filed = grid.File(rects);
    // The grid has its own copy: the pass below takes the space instead of
    // new pages.
    rects = std::vector<RTreeRect>();
    if (filed) {
        // The neighbourhoods from the grid, by position in its order. A
        // box's check merges when a pair of its neighbourhood does: the box
        // with a partner, which the pass over every meeting finds, or two of
        // its partners, which only a box with two or more partners can have.
        // Once the pass is past a position, that box's meetings have all
        // been seen (the earlier positions' and its own later ones), so its
        // neighbourhood is checked there, while its neighbours are at hand.
        // The pass reads from the grid alone, and the boxes, which lie in
        // memory in no relation to its order, only for the few pairs whose
        // rectangles leave room for a merge.
        const size_t n = grid.Size();
        std::vector<uint8_t> partners(n, 0), &mergeableAt = merge.marked;
        mergeableAt.assign(n, 0);
        // Whether the boxes at two positions merge either way.
        auto merges = [&](size_t p, size_t q) {
            if (!mightMerge(grid.RectAt(p), grid.RectAt(q))) return false;
            const Box &a = *merge.BoxAt(p), &b = *merge.BoxAt(q);
            return &a != &b && (mergeOf(a, b) != Merge::none || mergeOf(b, a) != Merge::none);
        };
        std::vector<size_t> around;
        for (size_t p = 0; p < n; ++p) {
            grid.ForEachLaterMeeting(int32_t(p), [&](int32_t q) {
                partners[p] = uint8_t(std::min(partners[p] + 1, 2));
                partners[size_t(q)] = uint8_t(std::min(partners[size_t(q)] + 1, 2));
                if (merges(p, size_t(q))) mergeableAt[p] = mergeableAt[size_t(q)] = 1;
            });
            if (partners[p] == 2 && !mergeableAt[p]) {
                around.clear();
                grid.ForEachMeeting(int32_t(p), [&](int32_t q) { around.push_back(size_t(q)); });
                for (size_t i = 0; i < around.size() && !mergeableAt[p]; ++i)
                    for (size_t j = i + 1; j < around.size() && !mergeableAt[p]; ++j)
                        mergeableAt[p] = merges(around[i], around[j]);
            }
            mergeable[size_t(grid.IndexAt(p))] = mergeableAt[p];
        }
        merge.held.assign(n, 1);
        merge.current = true;
    } else {
        // A grid would cost too much: each box's own search.
        for (size_t i = 0; i < boxes.size(); ++i) mergeable[i] = WouldMerge(boxes[i], list);
    }
    tree.MarkEach([&](int32_t k) { return mergeable[size_t(k)] != 0; }, &nodes);
    return true;
}

Box* GeoPathFinder::FirstToMerge(bool marking, std::vector<Box*>& list) const
{
    Box* first = nullptr;
    if (marking) {
        tree.FirstMarked(first);
        return first;
    }
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next())
        if (WouldMerge(*it, list)) return *it;
    return nullptr;
}

bool GeoPathFinder::Recheck(const std::vector<RTreeRect>& changes, MergeGrid& grid, std::vector<Box*>& list)
{
    if (grid.current) {
        // Every change is a box removed, whose rectangle was filed: the
        // boxes it met are the held ones the grid has meeting it.
        std::vector<int32_t>& near = grid.near;
        near.clear();
        for (const RTreeRect& r : changes)
            grid.cells.ForEachMeetingOf(r, [&](int32_t q) {
                if (grid.held[size_t(q)]) near.push_back(q);
            });
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (int32_t p : near) {
            const bool mark = grid.MergesAround(p, list);
            if (mark == (grid.marked[size_t(p)] != 0)) continue;
            tree.SetMark(grid.cells.RectAt(size_t(p)), grid.BoxAt(size_t(p)), mark);
            grid.marked[size_t(p)] = mark;
        }
        return true;
    }
    for (const RTreeRect& r : changes)
        if (!ordered(r)) return false;
    // The boxes meeting the cover of the changes: a few more than meet a
    // change, which a fresh check leaves as they were.
    std::vector<Box*> near;
    tree.Search(coverOf(changes), CollectBoxHit, &near);
    std::sort(near.begin(), near.end(), std::less<Box*>());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    if (near.empty()) return true;
    // Every box meeting one of them meets their cover: one search finds all
    // their neighbourhoods, and each box picks its own out of it, unless
    // so many lie there that the picking costs more than a search a box.
    std::vector<RTreeRect> nearRects(near.size());
    for (size_t i = 0; i < near.size(); ++i) nearRects[i] = near[i]->Rect();
    std::vector<Box*> around;
    tree.Search(coverOf(nearRects), CollectBoxHit, &around);
    if (around.size() > maxPicked) {
        for (size_t i = 0; i < near.size(); ++i) tree.SetMark(nearRects[i], near[i], WouldMerge(near[i], list));
        return true;
    }
    std::vector<RTreeRect> aroundRects(around.size());
    for (size_t i = 0; i < around.size(); ++i) aroundRects[i] = around[i]->Rect();
    for (size_t i = 0; i < near.size(); ++i) {
        list.clear();
        for (size_t j = 0; j < around.size(); ++j)
            if (rectsOverlap(nearRects[i], aroundRects[j])) list.push_back(around[j]);
        tree.SetMark(nearRects[i], near[i], anyMerge(list));
    }
    return true;
}

bool GeoPathFinder::MergeBoxList(std::vector<Box*>& list, std::vector<RTreeRect>& changes, MergeGrid& grid)
{
    bool mergedAny = false;
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < list.size() && !again; ++i) {
            for (size_t j = 0; j < list.size() && !again; ++j) {
                if (i == j || list[i] == list[j]) continue;
                Box* a = list[i];
                Box* b = list[j];
                Merge merge = mergeOf(*a, *b);
                if (merge == Merge::none) continue;
                if (merge == Merge::unite) {
                    RTreeRect before = a->Rect();
                    Tree::Deleter owner = tree.GetDeleter();
                    tree.SetDeleter(nullptr);  // a survives, grown
                    bool taken = tree.Remove(before, a);
                    tree.SetDeleter(owner);
                    if (!taken) continue;  // never filed twice
                    grid.current = false;  // a's rectangle is no longer the one filed
                    BoxShape::Unite(*a, *b);
                    tree.Insert(a->Rect(), a);
                    changes.push_back(before);
                    changes.push_back(a->Rect());
                }
                changes.push_back(b->Rect());
                if (grid.current) grid.Forget(b);
                tree.Remove(b->Rect(), b);
                list.erase(list.begin() + long(j));
                mergedAny = again = true;
            }
        }
    }
    return mergedAny;
}
