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
// the merge keeps the set of boxes whose check would merge (the mergeable
// boxes) and goes straight to the first of them in tree order, skipping
// every subtree that holds none. At the start the neighbourhoods come from
// a grid of the boxes' rectangles (each box's own search when a grid would
// cost too much); after a chain only the boxes meeting a
// rectangle the chain removed or grew need a fresh check. The chains, and so
// the boxes left and the tree's shape, are exactly those of checking every
// box on every walk, at a cost near n log n instead of n per merge.
//
// That needs rectangles whose min is at most their max on both axes (no NaN,
// no negative size), so that a search finds every box meeting a rectangle
// and a branch's cover holds the rectangles under it. While any rectangle
// is otherwise, the walk checks every box in turn.
#include "pathfind/geo_path_finder.h"
#include "pathfind/meet_grid.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

bool ordered(const RTreeRect& r)
{
    return r.min[0] <= r.max[0] && r.min[1] <= r.max[1];
}

enum class Merge { none, swallow, unite };

// What merging b into a does: b vanishes when it lies inside a; a grows
// over b when the two touch and share a width and centre x, or a height and
// centre y.
Merge mergeOf(const Box& a, const Box& b)
{
    if (Box::Contains(b, a)) return Merge::swallow;
    if (((a.w == b.w && a.cx == b.cx) || (a.h == b.h && a.cy == b.cy)) && Box::Touches(a, b)) return Merge::unite;
    return Merge::none;
}

// Whether some ordered pair of distinct boxes in the list merges.
bool anyMerge(const std::vector<Box*>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = 0; j < list.size(); ++j)
            if (i != j && list[i] != list[j] && mergeOf(*list[i], *list[j]) != Merge::none) return true;
    return false;
}

}  // namespace

// The mergeable boxes, each filed under its rectangle in a tree of its own
// so that a walk can ask whether a subtree holds any. Every box filed is
// alive and filed under its current rectangle whenever the walk asks.
class GeoPathFinder::MergeableBoxes {
public:
    // False once some rectangle is not ordered; the set is then unused.
    bool Tracking() const { return tracking; }
    void StopTracking() { tracking = false; }
    bool Has(Box* box) const { return filed.count(box) != 0; }
    // Files the box under its current rectangle, or takes it out.
    void Set(Box* box, bool mergeable)
    {
        Forget(box);
        if (!mergeable) return;
        RTreeRect r = box->Rect();
        index.Insert(r, box);
        filed.emplace(box, r);
    }
    // Takes the box out; the box itself is never read, so it may be gone.
    void Forget(Box* box)
    {
        auto it = filed.find(box);
        if (it == filed.end()) return;
        index.Remove(it->second, box);
        filed.erase(it);
    }
    // True when some mergeable box lies under `child`, whose rectangle is
    // `cover`: such a box lies within the cover, so the boxes to try are
    // few.
    bool HeldUnder(const Tree::Node* child, const RTreeRect& cover) const
    {
        struct Query {
            const Tree::Node* child;
            const RTreeRect& cover;
        } query{child, cover};
        return !index.Search(
            cover,
            [](Box* box, void* context) {
                const Query& q = *static_cast<const Query*>(context);
                RTreeRect r = box->Rect();
                return !(rectWithin(r, q.cover) && Tree::Holds(q.child, r, box));
            },
            &query);
    }

private:
    RTree<Box*, 8, 2> index;  // no deleter: the finder's tree owns the boxes; a low fill, as boxes come and go often
    std::unordered_map<Box*, RTreeRect> filed;
    bool tracking = true;
};

bool GeoPathFinder::CollectBoxHit(Box* box, void* list)
{
    static_cast<std::vector<Box*>*>(list)->push_back(box);
    return true;
}

bool GeoPathFinder::MergeBoxes()
{
    MergeableBoxes mergeable;
    std::vector<Box*> list;
    FindMergeable(mergeable);

    bool fusedAny = false;
    std::vector<BoxChange> changes;
    while (Box* box = FirstToMerge(mergeable, list)) {
        changes.clear();
        for (;;) {
            list.clear();
            tree.Search(box->Rect(), CollectBoxHit, &list);
            if (list.size() < 2 || !MergeBoxList(list, changes)) break;
            box = list.front();
        }
        if (changes.empty()) break;  // cannot happen: the box was mergeable
        fusedAny = true;
        Recheck(mergeable, changes, list);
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

void GeoPathFinder::FindMergeable(MergeableBoxes& mergeable) const
{
    std::vector<Box*> boxes, list;
    std::vector<RTreeRect> rects;
    boxes.reserve(size_t(tree.Count()));
    rects.reserve(boxes.capacity());
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) {
        if (!ordered(it.Rect())) {
            mergeable.StopTracking();
            return;
        }
        boxes.push_back(*it);
        rects.push_back(it.Rect());
    }
    Meetings meetings;
    if (!FindMeetingsByGrid(rects, meetings)) {
        // A grid would cost too much: each box's own search.
        for (Box* box : boxes)
            if (WouldMerge(box, list)) mergeable.Set(box, true);
        return;
    }
    // Each box's neighbourhood at once: the box and every box it meets.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (meetings.start[i] == meetings.start[i + 1]) continue;  // alone: nothing to merge with
        list.assign(1, boxes[i]);
        for (int32_t k = meetings.start[i]; k < meetings.start[i + 1]; ++k)
            list.push_back(boxes[size_t(meetings.partner[size_t(k)])]);
        if (anyMerge(list)) mergeable.Set(boxes[i], true);
    }
}

Box* GeoPathFinder::FirstToMerge(const MergeableBoxes& mergeable, std::vector<Box*>& list) const
{
    struct Walk {
        const GeoPathFinder& finder;
        const MergeableBoxes& mergeable;
        std::vector<Box*>& list;
    } walk{*this, mergeable, list};
    auto take = [](Box* box, const void* context) {
        const Walk& w = *static_cast<const Walk*>(context);
        return w.mergeable.Tracking() ? w.mergeable.Has(box) : w.finder.WouldMerge(box, w.list);
    };
    auto enter = [](const Tree::Node* child, const RTreeRect& cover, const void* context) {
        return static_cast<const Walk*>(context)->mergeable.HeldUnder(child, cover);
    };
    Box* first = nullptr;
    tree.FindFirst(mergeable.Tracking() ? +enter : nullptr, take, &walk, first);
    return first;
}

void GeoPathFinder::Recheck(MergeableBoxes& mergeable, const std::vector<BoxChange>& changes,
                            std::vector<Box*>& list) const
{
    for (const BoxChange& c : changes) {
        if (c.deleted) mergeable.Forget(c.deleted);
        if (!ordered(c.rect)) mergeable.StopTracking();
    }
    if (!mergeable.Tracking()) return;
    std::vector<Box*> near;
    for (const BoxChange& c : changes) tree.Search(c.rect, CollectBoxHit, &near);
    std::sort(near.begin(), near.end(), std::less<Box*>());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (Box* box : near) mergeable.Set(box, WouldMerge(box, list));
}

bool GeoPathFinder::MergeBoxList(std::vector<Box*>& list, std::vector<BoxChange>& changes)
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
                    Box::Unite(*a, *b);
                    tree.Insert(a->Rect(), a);
                    changes.push_back({before, nullptr});
                    changes.push_back({a->Rect(), nullptr});
                }
                changes.push_back({b->Rect(), b});
                tree.Remove(b->Rect(), b);
                list.erase(list.begin() + long(j));
                mergedAny = again = true;
            }
        }
    }
    return mergedAny;
}
