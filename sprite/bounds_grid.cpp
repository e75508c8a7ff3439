/*
 * Sorts bounds into grid cells by counting, then answers area queries from the sorted blocks.
 * Build picks a cell for each bounds and counts them, turns the counts into block offsets, and
 * then copies the bounds into place. FindMeeting converts an area to a range of cells and passes
 * each row's run of blocks, then the large list, to TestBlocks, which compares with SSE2. The
 * indices it returns are positions in the vector last given to Build.
 */
#include "sprite/bounds_grid.h"
#include <emmintrin.h>
#include <algorithm>
#include <climits>

void KrBoundsGrid::Build(const std::vector<KrRect>& bounds, const KrRect& w)
{
    window = w;
    // Edges are inclusive: x from 0 to 639 gives (639 >> 6) + 1 = 10 columns.
    columns = w.IsEmpty() ? 0 : ((w.xmax - w.xmin) >> CELL_SHIFT_X) + 1;
    rows = w.IsEmpty() ? 0 : ((w.ymax - w.ymin) >> CELL_SHIFT_Y) + 1;
    const int large = columns * rows;  // the list after the last cell
    const int cellW = 1 << CELL_SHIFT_X, cellH = 1 << CELL_SHIFT_Y;
    cellOf.resize(bounds.size());
    fill.assign(size_t(large) + 1, 0);
    for (size_t i = 0; i < bounds.size(); ++i) {
        KrRect r = bounds[i];
        intersectRect(r, w);
        int cell = -1;
        if (large > 0 && !bounds[i].IsEmpty() && !r.IsEmpty())
            cell = r.Width() <= cellW && r.Height() <= cellH
                       ? ((r.ymin - w.ymin) >> CELL_SHIFT_Y) * columns + ((r.xmin - w.xmin) >> CELL_SHIFT_X)
                       : large;
        cellOf[i] = cell;
        if (cell >= 0) ++fill[size_t(cell)];
    }
    first.assign(size_t(large) + 2, 0);
    for (size_t cell = 0; cell <= size_t(large); ++cell) {
        // Counts round up to whole blocks, so 5 bounds take 2; fill then becomes the cell's next
        // slot, at four slots per block.
        first[cell + 1] = first[cell] + (fill[cell] + 3) / 4;
        fill[cell] = 4 * first[cell];
    }
    Block nothing;
    for (int j = 0; j < 4; ++j) {
        nothing.xmin[j] = nothing.ymin[j] = INT32_MAX;
        nothing.xmax[j] = nothing.ymax[j] = INT32_MIN;
        nothing.index[j] = -1;
    }
    blocks.assign(size_t(first[size_t(large) + 1]), nothing);
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (cellOf[i] < 0) continue;
        const int slot = fill[size_t(cellOf[i])]++, j = slot & 3;
        Block& k = blocks[size_t(slot >> 2)];
        // The unclipped edges are kept: queries stay inside the window, so clipping would not
        // change the answer.
        k.xmin[j] = bounds[i].xmin;
        k.xmax[j] = bounds[i].xmax;
        k.ymin[j] = bounds[i].ymin;
        k.ymax[j] = bounds[i].ymax;
        k.index[j] = int32_t(i);
    }
}

void KrBoundsGrid::TestBlocks(int from, int to, const KrRect& area, std::vector<int>* out) const
{
    const __m128i xmin = _mm_set1_epi32(area.xmin), xmax = _mm_set1_epi32(area.xmax);
    const __m128i ymin = _mm_set1_epi32(area.ymin), ymax = _mm_set1_epi32(area.ymax);
    auto load = [](const int32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
    for (int k = from; k < to; ++k) {
        const Block& blk = blocks[size_t(k)];
        const __m128i apart =
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(load(blk.xmin), xmax), _mm_cmpgt_epi32(xmin, load(blk.xmax))),
                         _mm_or_si128(_mm_cmpgt_epi32(load(blk.ymin), ymax), _mm_cmpgt_epi32(ymin, load(blk.ymax))));
        // Each mask bit marks a lane that lies apart, so the inverse holds the hits: apart 1010
        // leaves 0101, lanes 0 and 2.
        for (int hits = ~_mm_movemask_ps(_mm_castsi128_ps(apart)) & 15; hits; hits &= hits - 1)
            out->push_back(blk.index[__builtin_ctz(unsigned(hits))]);
    }
}

void KrBoundsGrid::FindMeeting(const KrRect& area, std::vector<int>* out) const
{
    out->clear();
    if (columns == 0) return;
    // A listed bounds begins in its cell and ends at most one cell further
    // right and down, so the cells from one up and left of the area's on
    // hold every one that may meet it.
    const int c0 = std::max(0, ((area.xmin - window.xmin) >> CELL_SHIFT_X) - 1);
    const int r0 = std::max(0, ((area.ymin - window.ymin) >> CELL_SHIFT_Y) - 1);
    // These ends are not clamped, so the area must end inside the window to keep the lookups
    // within their rows.
    const int c1 = (area.xmax - window.xmin) >> CELL_SHIFT_X, r1 = (area.ymax - window.ymin) >> CELL_SHIFT_Y;
    for (int r = r0; r <= r1; ++r) {
        // The cells of a row are one run of blocks.
        const size_t row = size_t(r) * size_t(columns);
        TestBlocks(first[row + size_t(c0)], first[row + size_t(c1) + 1], area, out);
    }
    const size_t large = size_t(columns) * size_t(rows);
    TestBlocks(first[large], first[large + 1], area, out);
}
