/*
 * Sorts entry numbers into square cells so that a query need check only the boxes near it. Reset
 * and Move just record boxes while the grid is not indexed; the next Query runs Index, which
 * builds the cell arrays. After that Move leaves those arrays alone and diverts an entry to the
 * apart list once its listing no longer covers its box.
 */
#include "runtime/collision_grid.h"
#include <algorithm>

void CollisionGrid::Reset(uint32_t n)
{
    entries.assign(n, Entry{KrRect(), Range(), 0, false});
    apart.clear();
    indexed = false;
    stamp = 0;
}

// Cells are clamped to the extent rather than cut off by it: the border
// cells stand for everything beyond them, so boxes that meet always share
// a cell, wherever they have moved since the grid was indexed.
CollisionGrid::Range CollisionGrid::cellsOf(const KrRect& box) const
{
    Range r;
    // With no columns the clamp would give -1 for both ends, which reads as one cell, so the empty
    // range is returned first.
    if (columns == 0 || box.IsEmpty()) return r;
    auto clamp = [](int64_t v, int64_t n) { return std::min(std::max<int64_t>(v, 0), n - 1); };
    r.x0 = clamp((int64_t(box.xmin) >> shift) - originX, columns);
    r.x1 = clamp((int64_t(box.xmax) >> shift) - originX, columns);
    r.y0 = clamp((int64_t(box.ymin) >> shift) - originY, rows);
    r.y1 = clamp((int64_t(box.ymax) >> shift) - originY, rows);
    return r;
}

void CollisionGrid::Move(uint32_t i, const KrRect& box)
{
    Entry& e = entries[i];
    e.box = box;
    if (!indexed || e.apart || box.IsEmpty()) return;
    const Range r = cellsOf(box);
    if (r.x1 >= r.x0 && e.listed.Holds(r)) return;
    e.apart = true;
    apart.push_back(i);
    // With 80 entries the limit is 42, so the 43rd entry apart makes the next query index again.
    if (apart.size() > 32 + entries.size() / 8) indexed = false;
}

void CollisionGrid::Index()
{
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const Entry& e : entries)
        if (!e.box.IsEmpty()) {
            x0 = std::min<int64_t>(x0, e.box.xmin);
            y0 = std::min<int64_t>(y0, e.box.ymin);
            x1 = std::max<int64_t>(x1, e.box.xmax);
            y1 = std::max<int64_t>(y1, e.box.ymax);
        }
    columns = rows = 0;
    if (x0 <= x1) {
        // 32-pixel cells, larger while they would be many more than the boxes.
        const int64_t most = 4 * int64_t(entries.size()) + 64;
        // Ten entries allow 104 cells: an extent of 0..1023 both ways gives 1024, then 256, then
        // 64, so cells are 128 wide.
        for (shift = 5;; ++shift) {
            columns = (x1 >> shift) - (x0 >> shift) + 1;
            rows = (y1 >> shift) - (y0 >> shift) + 1;
            if (columns * rows <= most || shift == 31) break;
        }
        originX = x0 >> shift;
        originY = y0 >> shift;
    }
    apart.clear();
    start.assign(size_t(columns * rows + 1), 0);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        e.listed = cellsOf(e.box);
        e.apart = e.listed.x1 >= e.listed.x0 && e.listed.Cells() > kMaxCellsPerBox;
        if (e.apart) {
            apart.push_back(i);
            // The second pass must place exactly what was counted, so an entry apart gets an empty
            // range.
            e.listed = Range();
            continue;
        }
        for (int64_t cy = e.listed.y0; cy <= e.listed.y1; ++cy)
            for (int64_t cx = e.listed.x0; cx <= e.listed.x1; ++cx) ++start[size_t(cy * columns + cx) + 1];
    }
    // Counts sit one place up, so summing turns 0,2,0,3 into the run starts 0,2,2,5.
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    items.resize(start.back());
    std::vector<uint32_t>& fill = scratch;
    fill.assign(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const Range& r = entries[i].listed;
        for (int64_t cy = r.y0; cy <= r.y1; ++cy)
            for (int64_t cx = r.x0; cx <= r.x1; ++cx) items[fill[size_t(cy * columns + cx)]++] = i;
    }
    indexed = true;
}
