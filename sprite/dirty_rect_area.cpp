#include "sprite/dirty_rect_area.h"
#include <algorithm>

namespace {

const int kTileW = 1 << KrDirtyArea::TILE_SHIFT_X, kTileH = 1 << KrDirtyArea::TILE_SHIFT_Y;

// Bits lo..hi of a word.
uint64_t bitRange(int lo, int hi)
{
    return (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo);
}

// Calls f(word index, mask) for the words holding bits first..last.
template <class F> void forWords(int first, int last, F f)
{
    for (int w = first >> 6; w <= last >> 6; ++w)
        f(w, bitRange(w == first >> 6 ? first & 63 : 0, w == last >> 6 ? last & 63 : 63));
}

// The first bit from `from` on that is set (or, with `clear`, not set),
// or limit + 1 when there is none up to limit.
int nextBit(const uint64_t* row, int from, int limit, bool clear)
{
    int w = from >> 6;
    uint64_t v = (clear ? ~row[w] : row[w]) & (~uint64_t(0) << (from & 63));
    while (v == 0) {
        if (++w > limit >> 6) return limit + 1;
        v = clear ? ~row[w] : row[w];
    }
    return std::min(w * 64 + __builtin_ctzll(v), limit + 1);
}

}  // namespace

void KrDirtyArea::SetWindow(const KrRect& w)
{
    window = w;
    bits.clear();
    columns = rows = words = 0;
    if (w.IsEmpty()) return;
    columns = ((w.xmax - w.xmin) >> TILE_SHIFT_X) + 1;
    rows = ((w.ymax - w.ymin) >> TILE_SHIFT_Y) + 1;
    words = (columns + 63) / 64;
    bits.assign(size_t(rows) * size_t(words), 0);
    Mark(w);
}

void KrDirtyArea::Mark(const KrRect& rect)
{
    KrRect r = rect;
    intersectRect(r, window);
    if (columns == 0 || r.IsEmpty()) return;
    const KrCellSpan t(r, window, TILE_SHIFT_X, TILE_SHIFT_Y);
    const int w0 = t.c0 >> 6, w1 = t.c1 >> 6;
    uint64_t* row = Row(t.r0);
    if (w0 == w1) {  // the usual case: one word per row
        const uint64_t m = bitRange(t.c0 & 63, t.c1 & 63);
        for (int y = t.r0; y <= t.r1; ++y, row += words) row[w0] |= m;
        return;
    }
    for (int y = t.r0; y <= t.r1; ++y, row += words) forWords(t.c0, t.c1, [row](int w, uint64_t m) { row[w] |= m; });
}

void KrDirtyArea::Forget(const KrRect& rect)
{
    KrRect r = rect;
    intersectRect(r, window);
    if (columns == 0 || r.IsEmpty()) return;
    // A tile that reaches past the window's edge counts as inside when r
    // reaches that edge.
    const int c0 = (r.xmin - window.xmin + kTileW - 1) >> TILE_SHIFT_X;
    const int r0 = (r.ymin - window.ymin + kTileH - 1) >> TILE_SHIFT_Y;
    const int c1 = r.xmax == window.xmax ? columns - 1 : ((r.xmax - window.xmin + 1) >> TILE_SHIFT_X) - 1;
    const int r1 = r.ymax == window.ymax ? rows - 1 : ((r.ymax - window.ymin + 1) >> TILE_SHIFT_Y) - 1;
    if (c1 < c0) return;
    for (int y = r0; y <= r1; ++y) {
        uint64_t* row = Row(y);
        forWords(c0, c1, [row](int w, uint64_t m) { row[w] &= ~m; });
    }
}

void KrDirtyArea::Emit(const Span& s, int bottom, const KrRect& r, std::vector<KrRect>* out) const
{
    KrRect a(window.xmin + s.first * kTileW, window.ymin + s.top * kTileH, window.xmin + (s.last + 1) * kTileW - 1,
             window.ymin + (bottom + 1) * kTileH - 1);
    intersectRect(a, r);
    out->push_back(a);
}

long KrDirtyArea::CountMarked(const KrCellSpan& t) const
{
    long marked = 0;
    for (int y = t.r0; y <= t.r1; ++y) {
        const uint64_t* row = Row(y);
        forWords(t.c0, t.c1, [row, &marked](int w, uint64_t m) { marked += __builtin_popcountll(row[w] & m); });
    }
    return marked;
}

int64_t KrDirtyArea::MarkedPixels(const KrRect& rect) const
{
    KrRect r = rect;
    intersectRect(r, window);
    if (columns == 0 || r != rect) return int64_t(rect.Width()) * rect.Height();
    return int64_t(CountMarked(KrCellSpan(r, window, TILE_SHIFT_X, TILE_SHIFT_Y))) * kTileW * kTileH;
}

void KrDirtyArea::Split(const KrRect& rect, std::vector<KrRect>* out)
{
    KrRect r = rect;
    intersectRect(r, window);
    if (columns == 0 || r != rect) {
        // Without a map, or outside it, everything counts as changed.
        out->push_back(rect);
        return;
    }
    const KrCellSpan t(r, window, TILE_SHIFT_X, TILE_SHIFT_Y);
    const int c0 = t.c0, c1 = t.c1, r0 = t.r0, r1 = t.r1;
    const long marked = CountMarked(t);
    const long tiles = long(c1 - c0 + 1) * (r1 - r0 + 1);
    if (marked == 0) return;
    if (marked * 8 >= tiles * 7) {
        out->push_back(r);
        return;
    }
    // Runs of marked tiles row by row; a run repeated exactly in the next
    // row grows downwards, any other ends there.
    open.clear();
    for (int y = r0; y <= r1; ++y) {
        const uint64_t* row = Row(y);
        next.clear();
        for (int c = nextBit(row, c0, c1, false); c <= c1;) {
            int end = nextBit(row, c, c1, true) - 1;
            next.push_back({c, end, y});
            c = end + 1 > c1 ? c1 + 1 : nextBit(row, end + 1, c1, false);
        }
        size_t k = 0;
        for (const Span& s : open) {
            while (k < next.size() && next[k].first < s.first) ++k;
            if (k < next.size() && next[k].first == s.first && next[k].last == s.last)
                next[k].top = s.top;
            else
                Emit(s, y - 1, r, out);
        }
        open.swap(next);
    }
    for (const Span& s : open) Emit(s, r1, r, out);
}
