// GeoPathFinder: the obstacle boxes of one obstacle actor name and the
// route search around them.
//
// Boxes live in an R-tree that owns them. Before a search, boxes swallowed by
// others vanish and boxes that touch and share a width and centre x (or a
// height and centre y) fuse into columns and rows. The search is an A* over
// points on the outlines of the boxes widened by the mover's size; it stops
// at the goal, at the point nearest the goal when the open set runs empty,
// or after a fixed number of steps, so every search ends with a route.
//
// Threads: the boxes and the search state are guarded by the finder's own
// mutex (Mutex()), held by the main thread while it refills boxes and by
// the path worker for a whole search. Finders are reached only through
// GetOrCreate, which hands out a Lease: while any lease on a finder lives,
// the finder is not destroyed. Finders are destroyed only by DestroyAll and
// PurgeUnused, which are main-thread calls; the mutex of a destroyed finder
// is never held.
#pragma once
#include "core/string.h"
#include "pathfind/box.h"
#include "pathfind/fib_heap.h"
#include "pathfind/rtree.h"
#include <SDL.h>
#include <cstdint>
#include <vector>

struct PathPoint {
    float x, y;
    bool operator==(const PathPoint& o) const { return x == o.x && y == o.y; }
};

// A search node. mask bits: 8 go straight for the goal, 1 walk forward
// around the box, 2 walk backward, 4 go for the goal once past the box.
// contact: 0-3 at that corner of the widened box, 4-7 on the edge that
// starts at corner contact - 4.
struct PathNode {
    float x = 0, y = 0;
    int32_t index = 0;
    Box* box = nullptr;
    uint8_t contact = 0;
    double g = 0;
    double h = 100000.0;
    int32_t parent = -1;
    int32_t mask = 8;
};

class GeoPathFinder {
public:
    static constexpr int maxSearchSteps = 2500;

    explicit GeoPathFinder(const vekString& name);
    GeoPathFinder(const GeoPathFinder&) = delete;
    GeoPathFinder& operator=(const GeoPathFinder&) = delete;
    virtual ~GeoPathFinder();

    const vekString& Name() const { return name; }
    SDL_mutex* Mutex() const { return mutex; }

    // --- Boxes (the caller holds Mutex()) ---
    void AddBox(const Box& box);
    void RemoveAllBoxes();
    int BoxCount() const { return tree.Count(); }
    bool BoxesAltered() const { return boxesAltered; }
    // Deletes contained boxes and fuses adjoining equal columns and rows;
    // true when anything changed.
    bool MergeBoxes();
    // The boxes in tree order.
    std::vector<Box> Boxes() const;

    // The boxes of the last refill from obstacle actors, as they were
    // given (before any merge); filled is false until the first. Main
    // thread only.
    bool filled = false;
    std::vector<Box> lastFill;

    // --- Search (the caller holds Mutex()) ---
    float startX = 0, startY = 0, goalX = 0, goalY = 0;
    float moverWidth = 0, moverHeight = 0;
    // The route backwards, reached node first. Always answers true.
    bool Search(std::vector<PathPoint>& points, float sx, float sy, float gx, float gy);
    // The way points of the last search from the start, shortened.
    void GetPath(std::vector<PathPoint>& points);
    // Nodes taken from the open set, and nodes made, by the last search.
    int StepsTaken() const { return steps; }
    int NodeCount() const { return nodeCount; }

    // --- Registry ---
    // Keeps a finder alive; released on the thread that took it.
    class Lease {
    public:
        Lease() = default;
        explicit Lease(GeoPathFinder* finder) : finder(finder) {}
        Lease(Lease&& other) noexcept : finder(other.finder) { other.finder = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        GeoPathFinder* operator->() const { return finder; }
        GeoPathFinder& operator*() const { return *finder; }
        GeoPathFinder* get() const { return finder; }
        explicit operator bool() const { return finder != nullptr; }

    private:
        GeoPathFinder* finder = nullptr;
    };
    // The finder of that name, made on first use; empty when no memory or
    // no mutex could be had.
    static Lease GetOrCreate(const vekString& name);
    // Takes every finder out of the map and destroys it once no lease holds
    // it (waiting for a running search). Does nothing on the path worker;
    // on a thread that itself holds a lease it only purges.
    static void DestroyAll();
    // The memory purge's part: destroys the finders nobody holds. Never
    // waits, and does nothing on the path worker.
    static void PurgeUnused();
    static int FinderCount();
    // Marks the calling thread as the path worker.
    static void MarkWorkerThread();

private:
    using Tree = RTree<Box*, 8, 4>;
    static int CompareNodes(const PathNode& a, const PathNode& b);
    static bool CollectBoxHit(Box* box, void* list);

    // Merging (box_merge.cpp). The changes of a merge are the rectangles it
    // emptied or filled: a deleted box's, and a grown box's before and after.
    // The merge's grid of the boxes, while it still tells their neighbours.
    struct MergeGrid;
    // Merges pairs in the list until none merges; true when any did.
    bool MergeBoxList(std::vector<Box*>& list, std::vector<RTreeRect>& changes, MergeGrid& grid);
    // Whether checking the box would merge anything: some pair among the
    // boxes meeting its rectangle merges. `list` is scratch space.
    bool WouldMerge(Box* box, std::vector<Box*>& list) const;
    // Marks in the tree every box whose check would merge; false, marking
    // nothing, when some rectangle is not ordered.
    bool MarkMergeable(MergeGrid& grid, std::vector<Box*>& list);
    // The first box in tree order whose check merges (while marking, the
    // first marked box), or null.
    Box* FirstToMerge(bool marking, std::vector<Box*>& list) const;
    // Brings the marks up to date after a chain made `changes`; false when
    // a change is not ordered, so that the marks can no longer be kept.
    bool Recheck(const std::vector<RTreeRect>& changes, MergeGrid& grid, std::vector<Box*>& list);

    struct Hit {
        Box* box = nullptr;
        float x = 0, y = 0;
        int contact = 0;
    };
    bool SweepBox(const Box& box, float px, float py, float dx, float dy, Hit& hit) const;
    // The nearest hit of the mover swept from Q to T, or with firstHit any
    // hit.
    bool FindBlocker(float qx, float qy, float tx, float ty, const Box* skip, Hit& hit, bool firstHit = false) const;
    struct BlockerSearch;
    static bool VisitBlocker(Box* box, void* search);
    static bool MayHoldBlocker(const RTreeRect& rect, const void* search);
    bool CheckSegment(float ax, float ay, float bx, float by) const;
    bool ExpandTowardGoal(const PathNode& from);
    void WalkCorners(const PathNode& from, bool forward);
    void RouteBack(std::vector<PathPoint>& points) const;
    void TakeFallback();
    void AddNode(PathNode node);

    FibHeap<PathNode> openSet{CompareNodes};
    PathNode current;
    std::vector<PathNode> nodes;
    int32_t nodeCount = 0;
    int steps = 0;
    Tree tree;
    SDL_mutex* mutex;
    bool boxesAltered = false;
    vekString name;
    int users = 0;  // leases; guarded by the registry lock
};
