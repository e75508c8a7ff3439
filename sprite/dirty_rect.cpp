#include "sprite/dirty_rect.h"
#include <emmintrin.h>
#include <algorithm>

namespace {

// Bits first..last of a grid row, indexed by first * 8 + last.
struct RowBits {
    uint8_t bits[64];
    RowBits()
    {
        for (int first = 0; first < 8; ++first)
            for (int last = 0; last < 8; ++last) {
                uint8_t v = 0;
                for (int c = first; c <= last; ++c) v |= uint8_t(1 << c);
                bits[first * 8 + last] = v;
            }
    }
};
const RowBits kRowBits;

// Columns c0..c1 of rows r0..r1: the row's byte copied into each row by a multiply.
uint32_t cellBlock(int c0, int c1, int r0, int r1)
{
    const uint32_t repeat = 0xFFFFFFFFu >> (32 - 8 * (r1 - r0 + 1)) & 0x01010101u;
    return (uint32_t(kRowBits.bits[c0 * 8 + c1]) * repeat) << (8 * r0);
}

// The smallest block of cells that holds every cell of a mask (not 0).
uint32_t cellHull(uint32_t m)
{
    const uint32_t columns = (m | m >> 8 | m >> 16 | m >> 24) & 0xFFu;
    return cellBlock(__builtin_ctz(columns), 31 - __builtin_clz(columns), __builtin_ctz(m) / 8,
                     (31 - __builtin_clz(m)) / 8);
}

}  // namespace

KrCellAxis::KrCellAxis(int32_t o, int32_t cell, int cells) : origin(o)
{
    if (cell < 1) return;
    const uint64_t k = uint64_t(cells - 1);
    shift = __builtin_clzll(k);  // k * 2^shift < 2^64
    last = int64_t(k) * cell;
    const uint64_t d = uint64_t(cell);
    scale = ((uint64_t(1) << shift) - 1) / d + 1;  // ceil(2^shift / d)
}

KrDirtyList::KrDirtyList()
{
    for (int i = 0; i < MAX_DIRTY_RECTANGLES; ++i) SetEntry(i, KrRect(), 0);
}

uint64_t KrDirtyList::NextGeneration()
{
    static uint64_t generations = 0;
    return ++generations;
}

void KrDirtyList::SetWindow(const KrRect& w)
{
    const int32_t oldX = originX, oldY = originY, oldWidth = cellWidth, oldHeight = cellHeight;
    window = w;
    clipOn = 1;
    originX = w.xmin;
    originY = w.ymin;
    cellWidth = (w.xmax - w.xmin + 8) / 8;
    cellHeight = (w.ymax - w.ymin + 4) / 4;
    columns = KrCellAxis(originX, cellWidth, 8);
    rows = KrCellAxis(originY, cellHeight, 4);
    if (count > 0 && (originX != oldX || originY != oldY || cellWidth != oldWidth || cellHeight != oldHeight))
        masksOnGrid = false;
    area.SetWindow(w);
}

uint32_t KrDirtyList::CellMask(const KrRect& r) const
{
    // Clamped so that a rectangle off the grid (possible only before the
    // window is set) still indexes inside the row table.
    const int c0 = columns.Index(r.xmin), c1 = columns.Index(r.xmax);
    const int r0 = rows.Index(r.ymin), r1 = rows.Index(r.ymax);
    return r1 < r0 ? 0 : cellBlock(c0, c1, r0, r1);
}

void KrDirtyList::SetEntry(int i, const KrRect& r, uint32_t mask)
{
    xmin[i] = r.xmin;
    ymin[i] = r.ymin;
    xmax[i] = r.xmax;
    ymax[i] = r.ymax;
    masks[i] = mask;
}

void KrDirtyList::RemoveRect(int index)
{
    const int last = count - 1;
    if (count > 1) SetEntry(index, Rect(last), masks[last]);
    --count;
}

void KrDirtyList::Append(const KrRect& r, uint32_t mask)
{
    SetEntry(count, r, mask);
    ++count;
}

const int kShortList = 8;  // entries tested one at a time
static_assert(KrDirtyList::MAX_DIRTY_RECTANGLES % 16 == 0, "the scan reads whole blocks of sixteen entries");

inline int KrDirtyList::FirstMeeting(int from, const KrRect& l, uint32_t mask) const
{
    if (count - from > kShortList) return FirstMeetingInBlocks(from, l, mask);
    for (int i = from; i < count; ++i)
        if (ymax[i] >= l.ymin && ymin[i] <= l.ymax && xmax[i] >= l.xmin && xmin[i] <= l.xmax && (masks[i] & mask))
            return i;
    return count;
}

int KrDirtyList::FirstMeetingInBlocks(int from, const KrRect& l, uint32_t mask) const
{
    // Four entries at a time: a lane misses when a compare says the
    // rectangles lie apart or the masks share no bit. Where the list is long,
    // sixteen masks are tested first and blocks of four without a shared bit
    // are skipped. The arrays are whole blocks of sixteen; lanes beyond
    // count hold stale values, and a hit there means none.
    const __m128i lx0 = _mm_set1_epi32(l.xmin), ly0 = _mm_set1_epi32(l.ymin);
    const __m128i lx1 = _mm_set1_epi32(l.xmax), ly1 = _mm_set1_epi32(l.ymax);
    const __m128i lmask = _mm_set1_epi32(int32_t(mask)), zero = _mm_setzero_si128();
    auto load = [](const void* v) { return _mm_load_si128(static_cast<const __m128i*>(v)); };
    auto noBit = [&](int i) { return _mm_cmpeq_epi32(_mm_and_si128(load(masks + i), lmask), zero); };
    unsigned wanted = 0xFFFFu << (from & 15);  // the lanes from `from` on
    for (int block = from & ~15; block < count; block += 16, wanted = 0xFFFFu) {
        unsigned lanes = wanted;
        if (count - block > 8) {
            const __m128i apart = _mm_packs_epi16(_mm_packs_epi32(noBit(block), noBit(block + 4)),
                                                  _mm_packs_epi32(noBit(block + 8), noBit(block + 12)));
            lanes &= ~unsigned(_mm_movemask_epi8(apart));
        }
        lanes &= 0xFFFFu;
        while (lanes) {
            const int lane = __builtin_ctz(lanes) & ~3, i = block + lane;
            __m128i miss = _mm_or_si128(_mm_cmpgt_epi32(lx0, load(xmax + i)), _mm_cmpgt_epi32(load(xmin + i), lx1));
            miss = _mm_or_si128(miss, _mm_cmpgt_epi32(ly0, load(ymax + i)));
            miss = _mm_or_si128(miss, _mm_cmpgt_epi32(load(ymin + i), ly1));
            miss = _mm_or_si128(miss, noBit(i));
            const unsigned meets = ~unsigned(_mm_movemask_ps(_mm_castsi128_ps(miss))) & (lanes >> lane) & 0xFu;
            if (meets) return std::min(i + __builtin_ctz(meets), int(count));
            if (i + 4 >= count) break;
            lanes &= ~(0xFu << lane);
        }
    }
    return count;
}

void KrDirtyList::AddRect(const KrRect& rect)
{
    KrRect l = rect;
    if (clipOn) intersectRect(l, window);
    if (l.IsEmpty()) return;
    area.Mark(l);
    // Disjoint entries: a rectangle inside one meets no other, and the scan
    // would end at it. Neighbouring changes often fall inside the entry the
    // last one ended in.
    if (masksOnGrid && lastEntry < count && Rect(lastEntry).Contains(l)) return;
    uint32_t mask = CellMask(l);

    // Every entry below i misses L: those skipped missed it, one cut misses
    // it afterwards, and L grows only by a union, after which the scan
    // starts again from index 0. Where that scan would skip every entry
    // below i (L stayed as it was, or grew only by the area of a removed
    // entry, which no other entry meets), it goes on at i instead.
    int i = 0;
    while ((i = FirstMeeting(i, l, mask)) < count) {
        const KrRect e = Rect(i);
        const bool left = (l.xmin < e.xmin), right = (l.xmax > e.xmax);
        const bool top = (l.ymin < e.ymin), bottom = (l.ymax > e.ymax);
        const int sides = left + right + top + bottom;
        if (sides == 0) {  // inside an entry
            lastEntry = i;
            return;
        }
        if (l.Contains(e)) {
            RemoveRect(i);
            continue;
        }
        const bool sameSpan = (l.xmin == e.xmin && l.xmax == e.xmax) || (l.ymin == e.ymin && l.ymax == e.ymax);
        if (sameSpan || sides == 2) {
            const uint32_t entryMask = masks[i];
            unionRect(l, e);
            RemoveRect(i);
            if (!masksOnGrid) {  // an entry's mask holds only on the grid it was made on
                mask = CellMask(l);
                i = 0;
            } else if (sameSpan) {
                // L is now the two areas together, without a pixel more: its
                // cells are theirs, and entries below i miss both (they are
                // disjoint from E), so the scan from index 0 would skip to i.
                mask |= entryMask;
            } else {  // the bounding rectangle: its cells span those of both
                mask = cellHull(mask | entryMask);
                i = 0;
            }
        } else if (sides == 1) {  // cut L to its part beyond that side
            if (left)
                l.xmax = e.xmin - 1;
            else if (right)
                l.xmin = e.xmax + 1;
            else if (top)
                l.ymax = e.ymin - 1;
            else
                l.ymin = e.ymax + 1;
            mask = CellMask(l);
        } else {  // three sides: cut the entry to its part beyond the fourth
            if (!left)
                xmax[i] = l.xmin - 1;
            else if (!right)
                xmin[i] = l.xmax + 1;
            else if (!top)
                ymax[i] = l.ymin - 1;
            else
                ymin[i] = l.ymax + 1;
            masks[i] = CellMask(Rect(i));
        }
    }
    lastEntry = count < MAX_DIRTY_RECTANGLES ? count : 0;
    if (count < MAX_DIRTY_RECTANGLES)
        Append(l, mask);
    else
        Merge(l, mask);
}

void KrDirtyList::Merge(const KrRect& l, uint32_t mask)
{
    masksOnGrid = true;  // every rebuilt entry is a whole cell, band or window, or gets its mask
    if (cellWidth > 32 && cellHeight > 32) {
        uint32_t a = mask;
        for (int i = 0; i < count; ++i) a |= masks[i];
        count = 0;
        if (a == 0xFFFFFFFFu) {
            Append(window, a);
            return;
        }
        for (int row = 0; row < 4; ++row) {
            uint32_t rowMask = 0xFFu << (8 * row);
            if ((a & rowMask) != rowMask) continue;
            KrRect band(std::max(originX, window.xmin), std::max(originY + row * cellHeight, window.ymin), window.xmax,
                        std::min(originY + (row + 1) * cellHeight - 1, window.ymax));
            Append(band, rowMask);
            a &= ~rowMask;
        }
        for (int bit = 0; bit < 32; ++bit) {
            if (!(a & (1u << bit))) continue;
            int col = bit % 8, row = bit / 8;
            KrRect cell(std::max(originX + col * cellWidth, window.xmin),
                        std::max(originY + row * cellHeight, window.ymin),
                        std::min(originX + (col + 1) * cellWidth - 1, window.xmax),
                        std::min(originY + (row + 1) * cellHeight - 1, window.ymax));
            Append(cell, 1u << bit);
        }
    } else {
        KrRect all = l;
        for (int i = 0; i < count; ++i) unionRect(all, Rect(i));
        count = 0;
        Append(all, CellMask(all));
    }
}
