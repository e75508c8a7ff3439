// The bounds of the images a frame draws, sorted into the cells of a grid
// over the window, so that the images meeting one draw area are found by
// testing only the bounds in the area's cells, four at a time and without a
// branch per image: whether an image meets an area is as likely as not,
// which no branch predictor guesses.
//
// An image is listed in every cell its bounds reach, in the order it was
// given; within a cell its bounds fill blocks of four, the last block
// padded with bounds that meet nothing.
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
    // Replaces out by every i whose bounds meet area, ascending; area lies
    // inside the window.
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
