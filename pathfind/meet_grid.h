// Which rectangles meet which (rectsOverlap), all at once, through a
// uniform grid. Cells are a little larger than the largest rectangle, so
// the low corners of two rectangles that meet lie in the same or in
// neighbouring cells: each rectangle is filed in the cell of its low corner
// and tested against the rectangles of its own cell and of four of the
// eight around it. With at most about as many cells as rectangles, the
// cost on rectangles of like size is linear in the rectangles and the
// meetings.
//
// Rectangles must be ordered (min <= max on both axes, no NaN).
#pragma once
#include "pathfind/rtree.h"
#include <cstdint>
#include <vector>

struct Meetings {
    // The partners of rectangle i are partner[start[i]] .. partner[start[i + 1] - 1],
    // each the index of another rectangle that meets it; every meeting is
    // listed under both rectangles.
    std::vector<int32_t> start;
    std::vector<int32_t> partner;
};

// False, with `out` empty, when the grid would cost too much: an infinite
// edge, or rectangles so unlike in size or so crowded that cells would hold
// many each.
bool FindMeetingsByGrid(const std::vector<RTreeRect>& rects, Meetings& out);
