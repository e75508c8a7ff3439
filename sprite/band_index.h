// The bounds of the images a frame draws, sorted into horizontal bands of
// the window, so that the images meeting one draw area are found by testing
// only the bounds in the area's bands, four at a time and without a branch
// per image: whether an image meets an area is as likely as not, which no
// branch predictor guesses.
//
// An image is listed in every band its bounds reach, in the order it was
// given; within a band its bounds fill blocks of four, the last block
// padded with bounds that meet nothing.
#pragma once
#include <cstdint>
#include <vector>
#include "sprite/rect.h"

class KrBandIndex {
public:
    // Sorts bounds[i] into the bands of the window it reaches (none when it
    // lies outside).
    void Build(const std::vector<KrRect>& bounds, const KrRect& window);
    // Replaces out by every i whose bounds meet area, ascending; area lies
    // inside the window.
    void FindMeeting(const KrRect& area, std::vector<int>* out) const;

private:
    enum { BAND_SHIFT = 5 };  // 32 lines
    struct Block {
        int32_t xmin[4], xmax[4], ymin[4], ymax[4];
        int32_t index[4];
    };

    KrRect window;
    int bands = 0;
    std::vector<int> first;  // per band its first block; one more at the end
    std::vector<int> fill;   // scratch of Build: per band its next slot
    std::vector<Block> blocks;
};
