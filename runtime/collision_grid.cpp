#include "runtime/collision_grid.h"

void CollisionGrid::Clear()
{
    // The cells keep their storage from pass to pass, unless the boxes
    // have moved on and left many behind.
    if (cells.size() > 2 * entries.size() + 1024)
        cells.clear();
    else
        for (auto& c : cells) c.second.clear();
    entries.clear();
    big.clear();
    stamp = 0;
}

void CollisionGrid::Add(uint32_t serial, const KrRect& box)
{
    if (box.IsEmpty()) return;
    const uint32_t index = uint32_t(entries.size());
    entries.push_back({serial, box, 0});
    const int64_t x0 = cell(box.xmin), x1 = cell(box.xmax), y0 = cell(box.ymin), y1 = cell(box.ymax);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
        big.push_back(index);
        return;
    }
    for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy) cells[key(cx, cy)].push_back(index);
}
