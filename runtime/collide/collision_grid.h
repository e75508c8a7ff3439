// A uniform grid over numbered boxes for the collision pass: which entries'
// boxes meet a given box. The entries are numbered 0..n-1 by the caller, and
// an entry's box may change at any time (Move); a query always sees the
// boxes as they are now:
// - when the grid is indexed, each box is listed once, with a copy of
//   itself, in the cell of its top-left corner. The cells are squares of a
//   power of two, as large as all but a few of the boxes, so a box that
//   meets a query box has its corner in the cells from the query's corner
//   less one cell to the query's bottom-right corner. Cells are one flat
//   array over the corners' extent, each a run of the listings;
// - each cell's run has room for one listing more than it was indexed
//   with. A box that moves has its listing updated, or moved to its new
//   cell while that cell has room; otherwise (or when it grows larger than
//   a cell) it is kept on a short list that every query checks, and the
//   grid is indexed again once that list is long;
// - a box larger than a cell is kept on that list from the start.
// An empty box is never found, an empty query finds nothing, and a query
// finds each entry at most once.
#pragma once
#include "sprite/rect.h"
#include <algorithm>
#include <cstdint>
#include <vector>

class CollisionGrid {
public:
    // n entries, all empty.
    void Reset(uint32_t n);
    uint32_t Size() const { return uint32_t(boxes.size()); }
    const KrRect& Box(uint32_t i) const { return boxes[i]; }
    inline void Move(uint32_t i, const KrRect& box);
    // Calls found(i) once for each entry whose box meets the box.
    template <class Found> void Query(const KrRect& box, Found found);
    // Calls pair(i, j) once for each two entries whose boxes meet, either
    // way round.
    template <class Pair> void ForEachPair(Pair pair);

private:
    // where[i] when the entry is on the list every query checks, or in no
    // cell and not on it (its box is empty); otherwise its listing's index.
    static constexpr uint32_t kApart = UINT32_MAX - 1, kUnlisted = UINT32_MAX;
    struct Listing {
        KrRect box;
        uint32_t entry;
        uint32_t cell;
    };
    // What a cell's room holds: a box that meets no box smaller than a
    // cell (which no listed box reaches), with no entry.
    static Listing room() { return Listing{KrRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN), kUnlisted, 0}; }
    struct Cell {
        uint32_t begin, end;  // listings[begin .. end), with room up to the next cell's begin
    };
    int64_t column(int64_t x) const;
    int64_t row(int64_t y) const;
    size_t cellOf(const KrRect& box) const { return size_t(row(box.ymin) * columns + column(box.xmin)); }
    template <class Found> void queryListed(const KrRect& box, Found found);
    bool fits(const KrRect& box) const
    {
        const int64_t side = int64_t(1) << shift;
        return int64_t(box.xmax) - box.xmin < side && int64_t(box.ymax) - box.ymin < side;
    }
    void moveListing(uint32_t i);
    void unlist(uint32_t i);
    bool list(uint32_t i, size_t cell);
    void setApart(uint32_t i);
    void Index();

    std::vector<KrRect> boxes;
    std::vector<uint32_t> where;
    std::vector<uint32_t> apart;
    std::vector<Listing> listings;
    std::vector<Cell> cells;
    int64_t originX = 0, originY = 0, columns = 0, rows = 0;
    int shift = 5;
    bool indexed = false;
};

// The border cells stand for everything beyond them: clamping keeps the
// order of corners, so a corner between two others lies in a cell between
// theirs wherever the boxes have moved since the grid was indexed.
inline int64_t CollisionGrid::column(int64_t x) const
{
    const int64_t c = (x >> shift) - originX;
    return c < 0 ? 0 : c >= columns ? columns - 1 : c;
}

inline int64_t CollisionGrid::row(int64_t y) const
{
    const int64_t r = (y >> shift) - originY;
    return r < 0 ? 0 : r >= rows ? rows - 1 : r;
}

// A box that stays in its cell keeps its listing.
inline void CollisionGrid::Move(uint32_t i, const KrRect& box)
{
    boxes[i] = box;
    if (!indexed) return;
    const uint32_t at = where[i];
    if (at == kApart) return;
    if (at != kUnlisted && !box.IsEmpty() && fits(box) && cellOf(box) == listings[at].cell) {
        listings[at].box = box;
        return;
    }
    moveListing(i);
}

template <class Found> void CollisionGrid::Query(const KrRect& box, Found found)
{
    if (box.IsEmpty()) return;
    if (!indexed) Index();
    for (uint32_t i : apart) {
        const KrRect& b = boxes[i];
        if (!b.IsEmpty() && b.Intersect(box)) found(i);
    }
    queryListed(box, found);
}

template <class Found> void CollisionGrid::queryListed(const KrRect& box, Found found)
{
    if (columns == 0) return;
    const int64_t reach = (int64_t(1) << shift) - 1;
    const int64_t x0 = column(box.xmin - reach), x1 = column(box.xmax);
    const int64_t y0 = row(box.ymin - reach), y1 = row(box.ymax);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(boxes.size()) + 64) {
        // Wider than the entries are many: every listed one.
        for (uint32_t i = 0; i < boxes.size(); ++i)
            if (where[i] < kApart && boxes[i].Intersect(box)) found(i);
        return;
    }
    for (int64_t cy = y0; cy <= y1; ++cy) {
        const Cell* c = &cells[size_t(cy * columns + x0)];
        for (int64_t cx = x0; cx <= x1; ++cx, ++c)
            for (uint32_t k = c->begin; k < c->end; ++k)
                if (listings[k].box.Intersect(box)) found(listings[k].entry);
    }
}

// Two listed boxes that meet have their corners at most one cell apart (each
// is smaller than a cell; clamping keeps that), so each listing is paired
// with the later ones of its cell and those of the cells right, below left,
// below and below right of it. The boxes apart are paired with every other.
template <class Pair> void CollisionGrid::ForEachPair(Pair pair)
{
    if (!indexed) Index();
    for (int64_t cy = 0; cy < rows; ++cy)
        for (int64_t cx = 0; cx < columns; ++cx) {
            const size_t at = size_t(cy * columns + cx);
            const Cell& c = cells[at];
            if (c.begin == c.end) continue;
            // The runs of a row's cells lie in order, their room between
            // them holding boxes that meet no listed box: the cell and the
            // one right of it are one span, the three below another.
            const uint32_t rightEnd = cx + 1 < columns ? cells[at + 2].begin : c.end;
            uint32_t below = 0, belowEnd = 0;
            if (cy + 1 < rows) {
                const size_t first = size_t((cy + 1) * columns + std::max<int64_t>(cx - 1, 0));
                below = cells[first].begin;
                belowEnd = cells[size_t((cy + 1) * columns + std::min<int64_t>(cx + 1, columns - 1)) + 1].begin;
            }
            for (uint32_t k = c.begin; k < c.end; ++k) {
                const Listing& l = listings[k];
                for (uint32_t m = k + 1; m < rightEnd; ++m)
                    if (listings[m].box.Intersect(l.box)) pair(l.entry, listings[m].entry);
                for (uint32_t m = below; m < belowEnd; ++m)
                    if (listings[m].box.Intersect(l.box)) pair(l.entry, listings[m].entry);
            }
        }
    for (size_t a = 0; a < apart.size(); ++a) {
        const uint32_t i = apart[a];
        const KrRect& box = boxes[i];
        if (box.IsEmpty()) continue;
        for (size_t b = a + 1; b < apart.size(); ++b)
            if (!boxes[apart[b]].IsEmpty() && boxes[apart[b]].Intersect(box)) pair(i, apart[b]);
        queryListed(box, [&](uint32_t j) { pair(i, j); });
    }
}
