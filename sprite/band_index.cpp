/*
 * Build makes two passes over the bounds: the first counts the entries of each band, the second
 * writes them into blocks laid out band after band in one array. FindMeeting then scans the blocks
 * of the bands an area spans. It reads the window kept by the last Build, so areas must use the
 * same coordinates.
 */
#include "sprite/band_index.h"
#include <emmintrin.h>
#include <algorithm>
#include <climits>

void KrBandIndex::Build(const std::vector<KrRect>& bounds, const KrRect& w)
{
    window = w;
    bands = w.IsEmpty() ? 0 : ((w.ymax - w.ymin) >> BAND_SHIFT) + 1;
    // The bands bounds[i] reaches: false when none.
    auto span = [&](size_t i, int* b0, int* b1) {
        const KrRect& b = bounds[i];
        if (bands == 0 || b.IsEmpty() || !b.Intersect(w)) return false;
        *b0 = (std::max(b.ymin, w.ymin) - w.ymin) >> BAND_SHIFT;
        *b1 = (std::min(b.ymax, w.ymax) - w.ymin) >> BAND_SHIFT;
        return true;
    };
    int b0, b1;
    fill.assign(size_t(bands), 0);
    for (size_t i = 0; i < bounds.size(); ++i)
        if (span(i, &b0, &b1))
            for (int b = b0; b <= b1; ++b) ++fill[size_t(b)];
    first.assign(size_t(bands) + 1, 0);
    for (int b = 0; b < bands; ++b) {
        // Rounds up to whole blocks, then turns the count into the band's first slot: counts 5, 0,
        // 2 give first = 0, 2, 2, 3 and fill = 0, 8, 8.
        first[size_t(b) + 1] = first[size_t(b)] + (fill[size_t(b)] + 3) / 4;
        fill[size_t(b)] = 4 * first[size_t(b)];
    }
    Block nothing;
    for (int j = 0; j < 4; ++j) {
        nothing.xmin[j] = nothing.ymin[j] = INT32_MAX;
        nothing.xmax[j] = nothing.ymax[j] = INT32_MIN;
        nothing.index[j] = -1;
    }
    blocks.assign(size_t(first[size_t(bands)]), nothing);
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (!span(i, &b0, &b1)) continue;
        for (int b = b0; b <= b1; ++b) {
            const int slot = fill[size_t(b)]++, j = slot & 3;
            Block& k = blocks[size_t(slot >> 2)];
            k.xmin[j] = bounds[i].xmin;
            k.xmax[j] = bounds[i].xmax;
            k.ymin[j] = bounds[i].ymin;
            k.ymax[j] = bounds[i].ymax;
            k.index[j] = int32_t(i);
        }
    }
}

void KrBandIndex::FindMeeting(const KrRect& area, std::vector<int>* out) const
{
    out->clear();
    if (bands == 0) return;
    // Not clamped to the existing bands, hence the need for an area inside the window.
    const int b0 = (area.ymin - window.ymin) >> BAND_SHIFT, b1 = (area.ymax - window.ymin) >> BAND_SHIFT;
    const __m128i xmin = _mm_set1_epi32(area.xmin), xmax = _mm_set1_epi32(area.xmax);
    const __m128i ymin = _mm_set1_epi32(area.ymin), ymax = _mm_set1_epi32(area.ymax);
    auto load = [](const int32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
    for (int b = b0; b <= b1; ++b) {
        // Bounds that begin above this band and meet the area were found in
        // the band above.
        const __m128i from = _mm_set1_epi32(b == b0 ? INT32_MIN : window.ymin + (b << BAND_SHIFT));
        for (int k = first[size_t(b)]; k < first[size_t(b) + 1]; ++k) {
            const Block& blk = blocks[size_t(k)];
            const __m128i top = load(blk.ymin);
            const __m128i apart = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(load(blk.xmin), xmax), _mm_cmpgt_epi32(xmin, load(blk.xmax))),
                             _mm_or_si128(_mm_cmpgt_epi32(top, ymax), _mm_cmpgt_epi32(ymin, load(blk.ymax)))),
                _mm_cmpgt_epi32(from, top));
            // One bit per lane that is not apart; hits &= hits - 1 drops the lowest after its
            // index is taken.
            for (int hits = ~_mm_movemask_ps(_mm_castsi128_ps(apart)) & 15; hits; hits &= hits - 1)
                out->push_back(blk.index[__builtin_ctz(unsigned(hits))]);
        }
    }
    // Each band gives its images in order; merged, they are not.
    if (b1 > b0) std::sort(out->begin(), out->end());
}
