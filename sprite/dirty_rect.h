// The screen areas to redraw in the next frame: few, disjoint rectangles
// inside the window, rebuilt coarser on an 8 x 4 grid when the table fills.
#pragma once
#include <cstdint>
#include "sprite/dirty_rect_area.h"
#include "sprite/rect.h"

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
    void Clear() { count = 0; }
    const KrRect& Rect(int i) const { return entries[i].rect; }
    const Entry& EntryAt(int i) const { return entries[i]; }
    // Every added area, tile by tile, until a frame redraws it.
    KrDirtyArea& Area() { return area; }

private:
    void Merge(const KrRect& rect, uint32_t mask);
    void Append(const KrRect& rect, uint32_t mask);

    Entry entries[MAX_DIRTY_RECTANGLES];
    KrRect window;
    uint8_t clipOn = 0;
    int32_t count = 0;
    int32_t originX = 0, originY = 0;
    int32_t cellWidth = 11, cellHeight = 21;
    KrDirtyArea area;
};
