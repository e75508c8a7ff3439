#include "runtime/collide/collision_grid.h"
#include <algorithm>

void CollisionGrid::Reset(uint32_t n)
{
    boxes.assign(n, KrRect());
    where.assign(n, kUnlisted);
    apart.clear();
    indexed = false;
}

// The cell's last listing takes the place of the entry's.
void CollisionGrid::unlist(uint32_t i)
{
    const uint32_t at = where[i];
    Cell& cell = cells[listings[at].cell];
    const uint32_t last = --cell.end;
    listings[at] = listings[last];
    where[listings[at].entry] = at;
    where[i] = kUnlisted;
    listings[last] = room();
}

// False when the cell has no room.
bool CollisionGrid::list(uint32_t i, size_t cell)
{
    Cell& c = cells[cell];
    if (c.end == cells[cell + 1].begin) return false;
    listings[c.end] = Listing{boxes[i], i, uint32_t(cell)};
    where[i] = c.end++;
    return true;
}

void CollisionGrid::setApart(uint32_t i)
{
    where[i] = kApart;
    apart.push_back(i);
}

// Into its new cell while that has room, otherwise apart (or nowhere when
// empty).
void CollisionGrid::moveListing(uint32_t i)
{
    const KrRect& box = boxes[i];
    if (where[i] != kUnlisted) unlist(i);
    if (box.IsEmpty() || (columns > 0 && fits(box) && list(i, cellOf(box)))) return;
    setApart(i);
    if (apart.size() > 32 + boxes.size() / 8) indexed = false;
}

void CollisionGrid::Index()
{
    const uint32_t n = uint32_t(boxes.size());
    // How many boxes need cells of each power of two: a box whose larger
    // side less one has b bits fits cells of 2^b.
    uint32_t needs[34] = {};
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const KrRect& b : boxes) {
        if (b.IsEmpty()) continue;
        const uint64_t side = uint64_t(std::max(int64_t(b.xmax) - b.xmin, int64_t(b.ymax) - b.ymin));
        ++needs[side == 0 ? 0 : 64 - __builtin_clzll(side)];
        x0 = std::min<int64_t>(x0, b.xmin);
        y0 = std::min<int64_t>(y0, b.ymin);
        x1 = std::max<int64_t>(x1, b.xmin);
        y1 = std::max<int64_t>(y1, b.ymin);
    }
    // The smallest cells (8 pixels at least) that leave only a few boxes
    // larger than a cell, larger while they would be many more than the
    // boxes.
    const uint32_t fewLarger = 8 + n / 32;
    uint32_t larger = 0;
    for (int b = 33; b > 3; --b) larger += needs[b];
    for (shift = 3; shift < 31 && larger > fewLarger; ++shift) larger -= needs[shift + 1];
    columns = rows = 0;
    if (x0 <= x1) {
        const int64_t most = 4 * int64_t(n) + 64;
        for (;; ++shift) {
            columns = (x1 >> shift) - (x0 >> shift) + 1;
            rows = (y1 >> shift) - (y0 >> shift) + 1;
            if (columns * rows <= most || shift == 31) break;
        }
        originX = x0 >> shift;
        originY = y0 >> shift;
    }
    apart.clear();
    cells.assign(size_t(columns * rows) + 1, Cell{0, 0});
    // Count each cell's listings (where[i] holds the cell meanwhile), give
    // each cell its run and its room, then fill the runs. The last cell
    // only marks the end of the runs.
    for (uint32_t i = 0; i < n; ++i) {
        const KrRect& b = boxes[i];
        where[i] = kUnlisted;
        if (b.IsEmpty()) continue;
        if (!fits(b)) {
            setApart(i);
            continue;
        }
        where[i] = uint32_t(cellOf(b));
        ++cells[where[i]].end;
    }
    uint32_t at = 0;
    for (Cell& c : cells) {
        const uint32_t count = c.end;
        c.begin = c.end = at;
        at += count + 1;
    }
    listings.assign(cells.back().begin, room());
    for (uint32_t i = 0; i < n; ++i)
        if (where[i] < kApart) list(i, where[i]);
    indexed = true;
}
