// What really changed inside the dirty list's rectangles, finer than the
// list keeps it, so that a frame clears and draws only that.
//
// KrDirtyArea marks every added area on a map of small tiles over the
// window. A tile stays marked until a frame has redrawn all of it, so an
// unmarked tile always holds what clearing and drawing it again would give.
#pragma once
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
    // The pixels of the marked tiles r touches, r counted whole when it
    // reaches outside the map.
    int64_t MarkedPixels(const KrRect& r) const;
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
    const uint64_t* Row(int row) const { return &bits[size_t(row) * size_t(words)]; }
    // The marked tiles of the span.
    long CountMarked(const KrCellSpan& t) const;
    void Emit(const Span& s, int bottom, const KrRect& r, std::vector<KrRect>* out) const;

    KrRect window;
    int columns = 0, rows = 0, words = 0;  // words per tile row
    std::vector<uint64_t> bits;
    std::vector<Span> open, next;  // scratch of Split
};
