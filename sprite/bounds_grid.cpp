#include "sprite/bounds_grid.h"
#include <emmintrin.h>
#include <algorithm>
#include <climits>

void KrBoundsGrid::Build(const std::vector<KrRect>& bounds, const KrRect& w)
{
    window = w;
    columns = w.IsEmpty() ? 0 : ((w.xmax - w.xmin) >> CELL_SHIFT_X) + 1;
    rows = w.IsEmpty() ? 0 : ((w.ymax - w.ymin) >> CELL_SHIFT_Y) + 1;
    const int cells = columns * rows;
    // The cells each bounds reaches, none (c0 > c1) when it lies outside.
    spans.clear();
    for (const KrRect& b : bounds) {
        KrRect r = b;
        intersectRect(r, w);
        spans.emplace_back(r, w, CELL_SHIFT_X, CELL_SHIFT_Y);
        if (cells == 0 || b.IsEmpty() || r.IsEmpty()) spans.back().c1 = spans.back().c0 - 1;
    }
    auto forCells = [&](size_t i, auto f) {
        const KrCellSpan& span = spans[i];
        for (int r = span.r0; r <= span.r1; ++r)
            for (int c = span.c0; c <= span.c1; ++c) f(size_t(r * columns + c));
    };
    fill.assign(size_t(cells), 0);
    for (size_t i = 0; i < bounds.size(); ++i) forCells(i, [&](size_t cell) { ++fill[cell]; });
    first.assign(size_t(cells) + 1, 0);
    for (size_t cell = 0; cell < size_t(cells); ++cell) {
        first[cell + 1] = first[cell] + (fill[cell] + 3) / 4;
        fill[cell] = 4 * first[cell];
    }
    Block nothing;
    for (int j = 0; j < 4; ++j) {
        nothing.xmin[j] = nothing.ymin[j] = INT32_MAX;
        nothing.xmax[j] = nothing.ymax[j] = INT32_MIN;
        nothing.index[j] = -1;
    }
    blocks.assign(size_t(first[size_t(cells)]), nothing);
    for (size_t i = 0; i < bounds.size(); ++i)
        forCells(i, [&](size_t cell) {
            const int slot = fill[cell]++, j = slot & 3;
            Block& k = blocks[size_t(slot >> 2)];
            k.xmin[j] = bounds[i].xmin;
            k.xmax[j] = bounds[i].xmax;
            k.ymin[j] = bounds[i].ymin;
            k.ymax[j] = bounds[i].ymax;
            k.index[j] = int32_t(i);
        });
}

void KrBoundsGrid::FindMeeting(const KrRect& area, std::vector<int>* out) const
{
    out->clear();
    if (columns == 0) return;
    const KrCellSpan span(area, window, CELL_SHIFT_X, CELL_SHIFT_Y);
    const __m128i xmin = _mm_set1_epi32(area.xmin), xmax = _mm_set1_epi32(area.xmax);
    const __m128i ymin = _mm_set1_epi32(area.ymin), ymax = _mm_set1_epi32(area.ymax);
    auto load = [](const int32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
    for (int r = span.r0; r <= span.r1; ++r) {
        // Bounds that begin above this row of cells, or left of this column,
        // and meet the area were found in the cell above or to the left.
        const __m128i top = _mm_set1_epi32(r == span.r0 ? INT32_MIN : window.ymin + (r << CELL_SHIFT_Y));
        for (int c = span.c0; c <= span.c1; ++c) {
            const __m128i left = _mm_set1_epi32(c == span.c0 ? INT32_MIN : window.xmin + (c << CELL_SHIFT_X));
            const size_t cell = size_t(r * columns + c);
            for (int k = first[cell]; k < first[cell + 1]; ++k) {
                const Block& blk = blocks[size_t(k)];
                const __m128i x0 = load(blk.xmin), y0 = load(blk.ymin);
                const __m128i apart = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(x0, xmax), _mm_cmpgt_epi32(xmin, load(blk.xmax))),
                                 _mm_or_si128(_mm_cmpgt_epi32(y0, ymax), _mm_cmpgt_epi32(ymin, load(blk.ymax)))),
                    _mm_or_si128(_mm_cmpgt_epi32(left, x0), _mm_cmpgt_epi32(top, y0)));
                for (int hits = ~_mm_movemask_ps(_mm_castsi128_ps(apart)) & 15; hits; hits &= hits - 1)
                    out->push_back(blk.index[__builtin_ctz(unsigned(hits))]);
            }
        }
    }
    // Each cell gives its images in order; merged, they are not.
    if (span.r1 > span.r0 || span.c1 > span.c0) std::sort(out->begin(), out->end());
}
