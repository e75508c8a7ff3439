// A frame's images (their bounds) sorted into the cells of a grid over the
// window, so that the ones meeting a query (a draw area) are found by
// testing only the bounds listed near it, four at a time and without a
// branch per image: whether two meet is as likely as not, which no branch
// predictor guesses.
//
// Each bounds is listed once: in the cell of its top-left corner (clipped
// to the window) when it is no larger than a cell, so that it reaches at
// most one cell further right and one further down; in a list of large
// ones, tested for every query, otherwise. Within a cell the bounds fill
// blocks of four, the last block padded with bounds that meet nothing.
#pragma once
#include <cstdint>
#include <vector>
#include "sprite/rect.h"

class KrBoundsGrid {
public:
    // Sorts bounds[i] into the grid over the window (nowhere when it lies
    // outside).
    void Build(const std::vector<KrRect>& bounds, const KrRect& window);
    // Replaces out by every i whose bounds meet area, each once, in no
    // particular order; area lies inside the window.
    void FindMeeting(const KrRect& area, std::vector<int>* out) const;

private:
    enum { CELL_SHIFT_X = 6, CELL_SHIFT_Y = 5 };  // 64 x 32 pixels
    struct Block {
        int32_t xmin[4], xmax[4], ymin[4], ymax[4];
        int32_t index[4];
    };
    // Appends the bounds of blocks from..to - 1 that meet the area.
    void TestBlocks(int from, int to, const KrRect& area, std::vector<int>* out) const;

    KrRect window;
    int columns = 0, rows = 0;
    std::vector<int> cellOf;  // scratch of Build: per bounds its cell, the large list, or -1
    std::vector<int> fill;    // scratch of Build: per cell its next slot
    std::vector<int> first;   // per cell (then the large list) its first block; one more at the end
    std::vector<Block> blocks;
};
