// Rectangles (a frame's draw areas) sorted into the cells of a grid over
// the window, so that the ones meeting a query (an image's bounds) are
// found by testing only the rectangles in the query's cells, four at a time
// and without a branch per rectangle: whether two meet is as likely as
// not, which no branch predictor guesses.
//
// A rectangle is listed in every cell it reaches, in the order it was
// given; within a cell the rectangles fill blocks of four, the last block
// padded with rectangles that meet nothing.
#pragma once
#include <cstdint>
#include <vector>
#include "sprite/dirty_rect_area.h"
#include "sprite/rect.h"

class KrBoundsGrid {
public:
    // Sorts bounds[i] into the cells of the window it reaches (none when it
    // lies outside).
    void Build(const std::vector<KrRect>& bounds, const KrRect& window);
    // Replaces out by every i whose bounds meet area, ascending, each once;
    // area lies inside the window.
    void FindMeeting(const KrRect& area, std::vector<int>* out) const;

private:
    enum { CELL_SHIFT_X = 6, CELL_SHIFT_Y = 5 };  // 64 x 32 pixels
    struct Block {
        int32_t xmin[4], xmax[4], ymin[4], ymax[4];
        int32_t index[4];
    };

    KrRect window;
    int columns = 0, rows = 0;
    std::vector<int> first;         // per cell its first block; one more at the end
    std::vector<int> fill;          // scratch of Build: per cell its next slot
    std::vector<KrCellSpan> spans;  // scratch of Build: the cells of each bounds
    std::vector<Block> blocks;
};
