// The screen areas to redraw in the next frame: few, disjoint rectangles
// inside the window, rebuilt coarser on an 8 x 4 grid when the table fills.
#pragma once
#include <algorithm>
#include <cstdint>
#include "sprite/dirty_rect_area.h"
#include "sprite/rect.h"

// One axis of the grid: the cell a coordinate lies in, clamped to
// 0..cells - 1 (cells >= 2), by a multiply and a shift, not a division.
// Exact: with cell size d >= 1, k = cells - 1 and scale = ceil(2^shift / d),
// scale * d = 2^shift + e with 0 <= e < d. For the offset clamped to
// 0 <= n <= k * d, n * scale / 2^shift = n / d + n * e / (d * 2^shift),
// whose floor is that of n / d while n * e < 2^shift, which holds when
// k * d * (d - 1) < 2^shift. A window of int32 coordinates has d <= 2^29
// for the 8 columns (k = 7, shift 61) and d <= 2^30 for the 4 rows (k = 3,
// shift 62): inside the bound, and n * scale <= k * 2^shift + k * (d - 1)
// < 2^64. A cell size below 1 (a window of no width) gives cell 0.
struct KrCellAxis {
    int64_t origin = 0, last = 0;  // last = k * d, the last cell's start
    uint64_t scale = 0;
    int shift = 0;
    KrCellAxis(int32_t origin, int32_t cell, int cells);
    int Index(int32_t v) const
    {
        const int64_t n = std::min(std::max(int64_t(v) - origin, int64_t(0)), last);
        return int((uint64_t(n) * scale) >> shift);
    }
};

class KrDirtyList {
public:
    enum { MAX_DIRTY_RECTANGLES = 128 };

    struct Entry {
        KrRect rect;
        uint32_t mask = 0;
    };

    KrDirtyList();

    void SetWindow(const KrRect& window);
    void AddRect(const KrRect& rect);
    // The last entry takes the place of the given one.
    void RemoveRect(int index);
    // The grid cells a rectangle touches, bit 8 * row + column.
    uint32_t CellMask(const KrRect& rect) const;

    int Count() const { return count; }
    // Empties the list once a frame has drawn it, starting a new generation.
    void Clear()
    {
        count = 0;
        masksOnGrid = true;
        generation = NextGeneration();
    }
    // The list and its round since the last Clear: no other list and no
    // other round has the same number. An area added while the generation
    // stays the same is still covered by the entries.
    uint64_t Generation() const { return generation; }
    KrRect Rect(int i) const { return KrRect(xmin[i], ymin[i], xmax[i], ymax[i]); }
    Entry EntryAt(int i) const { return {Rect(i), masks[i]}; }
    // Every added area, tile by tile, until a frame redraws it.
    KrDirtyArea& Area() { return area; }

private:
    static uint64_t NextGeneration();
    void Merge(const KrRect& rect, uint32_t mask);
    void Append(const KrRect& rect, uint32_t mask);
    void SetEntry(int i, const KrRect& rect, uint32_t mask);
    // The first entry from index `from` on whose mask shares a bit with
    // `mask` and whose rectangle meets l; count when there is none.
    int FirstMeeting(int from, const KrRect& l, uint32_t mask) const;
    // The same for a long list, by blocks of four and sixteen entries.
    int FirstMeetingInBlocks(int from, const KrRect& l, uint32_t mask) const;

    // Entries field by field, so that one compare tests four entries.
    alignas(16) int32_t xmin[MAX_DIRTY_RECTANGLES];
    alignas(16) int32_t ymin[MAX_DIRTY_RECTANGLES];
    alignas(16) int32_t xmax[MAX_DIRTY_RECTANGLES];
    alignas(16) int32_t ymax[MAX_DIRTY_RECTANGLES];
    alignas(16) uint32_t masks[MAX_DIRTY_RECTANGLES];
    KrRect window;
    uint8_t clipOn = 0;
    // Every entry's mask is the CellMask of its rectangle on the current
    // grid, so entries that meet share a cell and the entries are disjoint.
    // False only when the window moved the grid under listed entries, until
    // the list is emptied or rebuilt.
    bool masksOnGrid = true;
    int32_t count = 0;
    int32_t lastEntry = 0;  // where the last AddRect ended, when below count
    uint64_t generation = NextGeneration();
    int32_t originX = 0, originY = 0;
    int32_t cellWidth = 11, cellHeight = 21;
    KrCellAxis columns{0, 11, 8}, rows{0, 21, 4};
    KrDirtyArea area;
};
