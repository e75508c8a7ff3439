// A uniform grid of boxes by serial for the collision pass: which entries'
// boxes meet a given box. Boxes that span many cells are kept apart and
// checked against every query, so a huge box costs one entry.
#pragma once
#include "sprite/rect.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

class CollisionGrid {
public:
    void Clear();
    // An empty box is never found.
    void Add(uint32_t serial, const KrRect& box);
    // Calls found(serial) once for each entry whose box meets the box.
    template <class Found> void Query(const KrRect& box, Found found);

private:
    static constexpr int kCellShift = 6;  // 64-pixel cells
    static constexpr int64_t kMaxCells = 64;
    struct Entry {
        uint32_t serial;
        KrRect box;
        uint32_t stamp;
    };
    static int64_t cell(int32_t v) { return int64_t(v) >> kCellShift; }
    static int64_t key(int64_t cx, int64_t cy) { return cx * 0x100000001LL + cy; }
    bool Meets(const Entry& e, const KrRect& box) const { return e.box.Intersect(box); }

    std::vector<Entry> entries;
    std::unordered_map<int64_t, std::vector<uint32_t>> cells;
    std::vector<uint32_t> big;
    uint32_t stamp = 0;
};

template <class Found> void CollisionGrid::Query(const KrRect& box, Found found)
{
    if (box.IsEmpty()) return;
    ++stamp;
    auto visit = [&](uint32_t i) {
        Entry& e = entries[i];
        if (e.stamp == stamp || !Meets(e, box)) return;
        e.stamp = stamp;
        found(e.serial);
    };
    for (uint32_t i : big) visit(i);
    const int64_t x0 = cell(box.xmin), x1 = cell(box.xmax), y0 = cell(box.ymin), y1 = cell(box.ymax);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells * 4) {
        // A query wider than the grid's cells: every entry.
        for (uint32_t i = 0; i < entries.size(); ++i) visit(i);
        return;
    }
    for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy) {
            auto it = cells.find(key(cx, cy));
            if (it != cells.end())
                for (uint32_t i : it->second) visit(i);
        }
}
