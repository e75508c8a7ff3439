// Which rectangles meet which (rectsOverlap), through a uniform grid. Cells
// are a little larger than the largest rectangle, so the low corners of two
// rectangles that meet lie in the same or in neighbouring cells: each
// rectangle is filed in the cell of its low corner, and its meetings are
// among the rectangles of its own cell and the eight around it. With at most
// about as many cells as rectangles, the cost on rectangles of like size is
// linear in the rectangles and the meetings.
//
// The grid keeps its own copy of the rectangles in cell order (row by row,
// each row left to right), so that a rectangle's neighbours lie close by in
// memory: callers work by position in that order, and IndexAt() maps each
// position back to the index of its rectangle.
//
// Rectangles must be ordered (min <= max on both axes, no NaN).
#pragma once
#include "pathfind/rtree.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MeetGrid {
public:
    // Files the rectangles; false, with the grid empty, when the grid would
    // cost too much: an infinite edge, or rectangles so unlike in size or so
    // crowded that cells would hold many each.
    bool File(const std::vector<RTreeRect>& rects);

    // The rectangles filed: positions 0 .. Size() - 1.
    size_t Size() const { return size; }
    // The index, in the rectangles filed, of the one at position p.
    int32_t IndexAt(size_t p) const { return filed[p].index; }
    // The rectangle at position p.
    const RTreeRect& RectAt(size_t p) const { return filed[p].rect; }

    // Calls meet(q) for every position q other than p whose rectangle meets
    // position p's.
    template <class Meet> void ForEachMeeting(int32_t p, Meet&& meet) const
    {
        MeetingsAround(filed[size_t(p)].cell, filed[size_t(p)].rect, p, meet);
    }

    // Calls meet(q) for every position q whose rectangle meets `rect`: an
    // ordered rectangle no larger on either axis than the largest filed,
    // such as one of those filed.
    template <class Meet> void ForEachMeetingOf(const RTreeRect& rect, Meet&& meet) const
    {
        if (size > 0) MeetingsAround(CellOf(rect), rect, -1, meet);
    }

    // Calls at(q) for every position q filed in the cell that `rect` would
    // be filed in, so for the position of a rectangle filed among others.
    template <class At> void ForEachFiledLike(const RTreeRect& rect, At&& at) const
    {
        if (size == 0) return;
        const size_t c = CellOf(rect);
        for (int32_t q = cellStart[c]; q < cellStart[c + 1]; ++q) at(q);
    }

    // ForEachMeeting over the positions q after p in p's cell and in the four
    // neighbours after it (right, and the three above), so that over every
    // p each meeting comes once.
    template <class Meet> void ForEachLaterMeeting(int32_t p, Meet&& meet) const
    {
        const size_t c = filed[size_t(p)].cell;
        const RTreeRect& rect = filed[size_t(p)].rect;
        Meetings(rect, p, p + 1, cellStart[c + 2], meet);
        Meetings(rect, p, cellStart[c + stride - 1], cellStart[c + stride + 2], meet);
    }

private:
    // One axis of the grid: `cells` cells of 1 / `scale` from `lo`, the end
    // cells taking whatever lies beyond.
    struct Axis {
        double lo = 0, scale = 0;
        int cells = 1;
        int Cell(float x) const;
    };
    // `cells` cells (at most) across lo to hi, none smaller than `smallest`.
    static Axis MakeAxis(double lo, double hi, double smallest, double cells);
    // The cell of the rectangle's low corner.
    size_t CellOf(const RTreeRect& rect) const;

    // Positions in cell c and the eight around it, other than `skip`, whose
    // rectangles meet `rect`.
    template <class Meet> void MeetingsAround(size_t c, const RTreeRect& rect, int32_t skip, Meet& meet) const
    {
        for (size_t row : {c - stride, c, c + stride})
            Meetings(rect, skip, cellStart[row - 1], cellStart[row + 2], meet);
    }
    // Positions from .. to - 1 other than `skip` whose rectangles meet `rect`.
    template <class Meet> void Meetings(const RTreeRect& rect, int32_t skip, int32_t from, int32_t to, Meet& meet) const
    {
        for (int32_t q = from; q < to; ++q)
            if (q != skip && rectsOverlap(rect, filed[size_t(q)].rect)) meet(q);
    }

    // Cell (x, y) is number (y + 1) * stride + x + 1: each row starts with an
    // empty cell, and an empty row comes before the first and after the
    // last, so every cell has the eight neighbours ForEachMeeting reads.
    // Positions cellStart[c] .. cellStart[c + 1] - 1 are cell c's.
    Axis ax, ay;
    size_t stride = 0;
    std::vector<int32_t> cellStart;
    // By position: all the scan reads of a rectangle, in one place. Filing
    // writes every position once, so the storage is never cleared first.
    struct Filed {
        RTreeRect rect;
        int32_t index;
        uint32_t cell;
    };
    std::unique_ptr<Filed[]> filed;
    size_t size = 0, capacity = 0;
};
