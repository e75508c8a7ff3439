#include "sprite/dirty_rect.h"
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

KrDirtyList::KrDirtyList() = default;

uint64_t KrDirtyList::NextGeneration()
{
    static uint64_t generations = 0;
    return ++generations;
}

void KrDirtyList::SetWindow(const KrRect& w)
{
    window = w;
    clipOn = 1;
    originX = w.xmin;
    originY = w.ymin;
    cellWidth = (w.xmax - w.xmin + 8) / 8;
    cellHeight = (w.ymax - w.ymin + 4) / 4;
    columns = KrCellAxis(originX, cellWidth, 8);
    rows = KrCellAxis(originY, cellHeight, 4);
    area.SetWindow(w);
}

uint32_t KrDirtyList::CellMask(const KrRect& r) const
{
    // Clamped so that a rectangle off the grid (possible only before the
    // window is set) still indexes inside the row table.
    const int c0 = columns.Index(r.xmin), c1 = columns.Index(r.xmax);
    const int r0 = rows.Index(r.ymin), r1 = rows.Index(r.ymax);
    if (r1 < r0) return 0;
    // The row's byte copied into rows r0..r1 by a multiply.
    const uint32_t repeat = 0xFFFFFFFFu >> (32 - 8 * (r1 - r0 + 1)) & 0x01010101u;
    return (uint32_t(kRowBits.bits[c0 * 8 + c1]) * repeat) << (8 * r0);
}

void KrDirtyList::RemoveRect(int index)
{
    if (count > 1) {
        rects[index] = rects[count - 1];
        masks[index] = masks[count - 1];
    }
    --count;
}

void KrDirtyList::Append(const KrRect& r, uint32_t mask)
{
    rects[count] = r;
    masks[count] = mask;
    ++count;
}

void KrDirtyList::AddRect(const KrRect& rect)
{
    KrRect l = rect;
    if (clipOn) intersectRect(l, window);
    if (l.IsEmpty()) return;
    area.Mark(l);
    // The entries are disjoint: a rectangle inside one meets no other, and
    // the scan would end at it. Neighbouring changes often fall inside the
    // entry the last one ended in.
    if (lastEntry < count && rects[lastEntry].Contains(l)) return;
    uint32_t mask = CellMask(l);

    int i = 0;
    while (i < count) {
        if (!(masks[i] & mask) || !l.Intersect(rects[i])) {
            ++i;
            continue;
        }
        KrRect& er = rects[i];
        bool left = l.xmin<er.xmin, right = l.xmax> er.xmax, top = l.ymin<er.ymin, bottom = l.ymax> er.ymax;
        int sides = left + right + top + bottom;
        if (sides == 0) {  // inside an entry
            lastEntry = i;
            return;
        }
        if (l.Contains(er)) {
            RemoveRect(i);
            i = 0;
        } else if ((l.xmin == er.xmin && l.xmax == er.xmax) || (l.ymin == er.ymin && l.ymax == er.ymax) || sides == 2) {
            unionRect(l, er);
            mask = CellMask(l);
            RemoveRect(i);
            i = 0;
        } else if (sides == 1) {
            if (left)
                l.xmax = er.xmin - 1;
            else if (right)
                l.xmin = er.xmax + 1;
            else if (top)
                l.ymax = er.ymin - 1;
            else
                l.ymin = er.ymax + 1;
            mask = CellMask(l);
        } else {  // three sides: cut the entry to its part beyond the fourth
            if (!left)
                er.xmax = l.xmin - 1;
            else if (!right)
                er.xmin = l.xmax + 1;
            else if (!top)
                er.ymax = l.ymin - 1;
            else
                er.ymin = l.ymax + 1;
            masks[i] = CellMask(er);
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
        for (int i = 0; i < count; ++i) unionRect(all, rects[i]);
        count = 0;
        Append(all, CellMask(all));
    }
}
