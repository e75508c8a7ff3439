// What really changed inside the dirty list's rectangles, finer than the
// list keeps it, so that a frame clears and draws only that.
//
// KrDirtyArea marks every added area on a map of small tiles over the
// window. A tile stays marked until a frame has redrawn all of it, so an
// unmarked tile always holds what clearing and drawing it again would give.
// KrAreaIndex finds, for a node's bounds, the draw areas it meets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>
#include "sprite/rect.h"

// The cells of a grid from the window's corner, cells of 2^sx x 2^sy
// pixels, that a rectangle touches: columns c0..c1 and rows r0..r1.
struct KrCellSpan {
    int c0, c1, r0, r1;
    KrCellSpan(const KrRect& r, const KrRect& window, int sx, int sy)
        : c0((r.xmin - window.xmin) >> sx), c1((r.xmax - window.xmin) >> sx), r0((r.ymin - window.ymin) >> sy),
          r1((r.ymax - window.ymin) >> sy)
    {
    }
};

class KrDirtyArea {
public:
    enum { TILE_SHIFT_X = 3, TILE_SHIFT_Y = 2 };  // tiles of 8 x 4 pixels

    // A new map over the window with every tile marked.
    void SetWindow(const KrRect& window);
    // Marks the tiles r touches; r lies inside the window.
    void Mark(const KrRect& r);
    // Appends the areas of r to redraw: r's marked tiles clipped to r, as
    // few disjoint rectangles, or r itself when most of it is marked.
    void Split(const KrRect& r, std::vector<KrRect>* out);
    // Unmarks the tiles that lie wholly inside r, once r has been redrawn.
    void Forget(const KrRect& r);

private:
    struct Span {
        int first, last, top;  // tile columns, first tile row
    };
    uint64_t* Row(int row) { return &bits[size_t(row) * size_t(words)]; }
    void Emit(const Span& s, int bottom, const KrRect& r, std::vector<KrRect>* out) const;

    KrRect window;
    int columns = 0, rows = 0, words = 0;  // words per tile row
    std::vector<uint64_t> bits;
    std::vector<Span> open, next;  // scratch of Split
};

class KrAreaIndex {
public:
    // Sorts the areas (disjoint, inside the window) into buckets.
    void Build(const std::vector<KrRect>& areas, const KrRect& window);
    // Calls f(i) once for every area i that meets r.
    template <class F> void ForEachMeeting(const KrRect& r, F f) const;

private:
    enum { BUCKET_SHIFT = 5 };  // 32 x 32 pixels
    const std::vector<KrRect>* areas = nullptr;
    KrRect window;
    int columns = 0, rows = 0;
    std::vector<int> first;  // per bucket, its first entry in members; one more at the end
    std::vector<int> members;
    std::vector<int> fill;  // scratch of Build
};

template <class F> void KrAreaIndex::ForEachMeeting(const KrRect& bounds, F f) const
{
    // A frame drawn whole has one area: nothing to look up.
    if (areas->size() == 1) {
        if ((*areas)[0].Intersect(bounds)) f(0);
        return;
    }
    KrRect r = bounds;
    intersectRect(r, window);
    if (r.IsEmpty()) return;
    const KrCellSpan span(r, window, BUCKET_SHIFT, BUCKET_SHIFT);
    for (int row = span.r0; row <= span.r1; ++row)
        for (int col = span.c0; col <= span.c1; ++col) {
            const int b = row * columns + col;
            for (int k = first[size_t(b)]; k < first[size_t(b) + 1]; ++k) {
                const int i = members[size_t(k)];
                const KrRect& a = (*areas)[size_t(i)];
                if (!a.Intersect(r)) continue;
                // An area in several buckets is taken in the one that holds
                // the first corner of its overlap with r.
                const int x = std::max(a.xmin, r.xmin), y = std::max(a.ymin, r.ymin);
                if (((x - window.xmin) >> BUCKET_SHIFT) == col && ((y - window.ymin) >> BUCKET_SHIFT) == row) f(i);
            }
        }
}
