// A uniform grid over numbered boxes for the collision pass: which entries'
// boxes meet a given box. The entries are numbered 0..n-1 by the caller, and
// an entry's box may change at any time (Move); a query always sees the
// boxes as they are now:
// - the cells are one flat array over the boxes' extent when the grid is
//   indexed, each a run of entry numbers, and the cells grow until there
//   are not many more of them than entries;
// - a box moved out of the cells it is listed in is kept on a short list
//   that every query checks, and the grid is indexed again once that list
//   is long; a stale listing is harmless, as every entry's own box is
//   checked before it is found;
// - a box that spans many cells is kept apart in the same way.
// An empty box is never found, and an empty query finds nothing.
#pragma once
#include "sprite/rect.h"
#include <cstdint>
#include <vector>

class CollisionGrid {
public:
    // n entries, all empty.
    void Reset(uint32_t n);
    uint32_t Size() const { return uint32_t(entries.size()); }
    const KrRect& Box(uint32_t i) const { return entries[i].box; }
    void Move(uint32_t i, const KrRect& box);
    // Calls found(i) once for each entry whose box meets the box.
    template <class Found> void Query(const KrRect& box, Found found);

private:
    static constexpr int64_t kMaxCellsPerBox = 64;
    struct Range {
        int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        bool Holds(const Range& o) const { return o.x0 >= x0 && o.x1 <= x1 && o.y0 >= y0 && o.y1 <= y1; }
        int64_t Cells() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    struct Entry {
        KrRect box;
        Range listed;    // the cells the entry is listed in
        uint32_t stamp;  // the last query that found it
        bool apart;      // on the list every query checks
    };
    // The cells a box touches, clipped to the grid's extent.
    Range cellsOf(const KrRect& box) const;
    void Index();

    std::vector<Entry> entries;
    std::vector<uint32_t> apart;  // entries checked by every query
    std::vector<uint32_t> start;  // cell c holds items[start[c] .. start[c + 1])
    std::vector<uint32_t> items;
    std::vector<uint32_t> scratch;  // each cell's next free item while indexing
    int64_t originX = 0, originY = 0, columns = 0, rows = 0;
    int shift = 5;
    bool indexed = false;
    uint32_t stamp = 0;
};

template <class Found> void CollisionGrid::Query(const KrRect& box, Found found)
{
    if (box.IsEmpty()) return;
    if (!indexed) Index();
    ++stamp;
    auto visit = [&](uint32_t i) {
        Entry& e = entries[i];
        if (e.stamp == stamp || e.box.IsEmpty() || !e.box.Intersect(box)) return;
        e.stamp = stamp;
        found(i);
    };
    for (uint32_t i : apart) visit(i);
    const Range r = cellsOf(box);
    if (r.x1 < r.x0 || r.y1 < r.y0) return;
    if (r.Cells() > int64_t(entries.size()) + kMaxCellsPerBox) {
        // Wider than the entries are many: every one of them.
        for (uint32_t i = 0; i < entries.size(); ++i) visit(i);
        return;
    }
    for (int64_t cy = r.y0; cy <= r.y1; ++cy)
        for (int64_t cx = r.x0; cx <= r.x1; ++cx) {
            const size_t c = size_t(cy * columns + cx);
            for (uint32_t k = start[c]; k < start[c + 1]; ++k) visit(items[k]);
        }
}
