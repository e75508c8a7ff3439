#include "pathfind/meet_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// How crowded the cells may be before the grid gives up: the sum over the
// cells of their rectangles squared, per rectangle.
constexpr uint64_t maxCrowding = 16;

// One axis of the grid: `cells` cells of 1 / `scale` from `lo`, the end
// cells taking whatever lies beyond. Cells are larger than any rectangle by
// a margin far above the rounding of Cell, so the low edges of two
// rectangles that meet lie in the same or in neighbouring cells.
struct Axis {
    double lo = 0, scale = 0;
    int cells = 1;

    int Cell(float x) const
    {
        double t = (double(x) - lo) * scale;
        if (!(t > 0)) return 0;
        if (t >= cells) return cells - 1;
        return int(t);
    }
};

// How many cells of at least `smallest` fit across lo to hi, at most `most`.
double cellsAcross(double lo, double hi, double smallest, double most)
{
    if (!(hi > lo)) return 1;
    if (!(smallest > 0)) return most;
    return std::min(most, std::ceil((hi - lo) / smallest));
}

// `cells` cells (at most) across lo to hi, none smaller than `smallest`.
Axis makeAxis(double lo, double hi, double smallest, double cells)
{
    Axis a;
    double size = std::max(smallest, (hi - lo) / cells);
    if (!(size > 0)) return a;
    a.lo = lo;
    a.scale = 1 / size;
    a.cells = std::max(1, int(std::min(cells, std::ceil((hi - lo) / size))));
    return a;
}

}  // namespace

bool FindMeetingsByGrid(const std::vector<RTreeRect>& rects, Meetings& out)
{
    const size_t n = rects.size();
    out.start.assign(n + 1, 0);
    out.partner.clear();
    if (n < 2) return true;
    double lo[2] = {rects[0].min[0], rects[0].min[1]}, hi[2] = {lo[0], lo[1]}, largest[2] = {0, 0};
    for (const RTreeRect& r : rects)
        for (int axis = 0; axis < 2; ++axis) {
            lo[axis] = std::min(lo[axis], double(r.min[axis]));
            hi[axis] = std::max(hi[axis], double(r.max[axis]));
            double size = double(r.max[axis]) - double(r.min[axis]);
            if (!(size <= largest[axis])) largest[axis] = size;
        }
    // Infinite edges (and so NaN or infinite sizes) have no cell.
    for (int axis = 0; axis < 2; ++axis)
        if (!std::isfinite(largest[axis]) || !std::isfinite(hi[axis] - lo[axis])) {
            out.start.clear();
            return false;
        }
    // Cells a little larger than the largest rectangle, at most about n of
    // them: the axis that needs fewer keeps what it needs, up to a square.
    const double smallest[2] = {largest[0] * 1.001, largest[1] * 1.001}, budget = double(n);
    double across[2] = {cellsAcross(lo[0], hi[0], smallest[0], budget), cellsAcross(lo[1], hi[1], smallest[1], budget)};
    if (across[0] * across[1] > budget) {
        int fewer = across[0] <= across[1] ? 0 : 1;
        across[fewer] = std::min(across[fewer], std::floor(std::sqrt(budget)));
        across[1 - fewer] = std::floor(budget / across[fewer]);
    }
    const Axis ax = makeAxis(lo[0], hi[0], smallest[0], across[0]), ay = makeAxis(lo[1], hi[1], smallest[1], across[1]);

    // Each rectangle in the cell of its low corner, cell by cell. Cell
    // (x, y) is number (y + 1) * stride + x, with an empty column after the
    // last and an empty row before the first and after the last, so every
    // cell has the neighbours read below.
    const size_t stride = size_t(ax.cells) + 1;
    std::vector<int32_t> cellOf(n), cellStart(stride * size_t(ay.cells + 2) + 1, 0), inCell(n);
    for (size_t i = 0; i < n; ++i) {
        cellOf[i] = int32_t(size_t(ay.Cell(rects[i].min[1]) + 1) * stride + size_t(ax.Cell(rects[i].min[0])));
        ++cellStart[size_t(cellOf[i]) + 1];
    }
    uint64_t crowding = 0;
    for (size_t c = 1; c < cellStart.size(); ++c) {
        crowding += uint64_t(cellStart[c]) * uint64_t(cellStart[c]);
        cellStart[c] += cellStart[c - 1];
    }
    if (crowding > maxCrowding * n) {
        out.start.clear();
        return false;
    }
    std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (size_t i = 0; i < n; ++i) inCell[size_t(fill[size_t(cellOf[i])]++)] = int32_t(i);

    // Each rectangle against those after it in its cell and in four of its
    // eight neighbours (right, and the three above and below on the right
    // and above), so each two neighbouring cells meet once: cell c and the
    // one to its right are one run of the file, as are the two above.
    std::vector<std::pair<int32_t, int32_t>> meets;
    meets.reserve(n);
    auto test = [&](int32_t a, int32_t from, int32_t to) {
        for (int32_t q = from; q < to; ++q)
            if (rectsOverlap(rects[size_t(a)], rects[size_t(inCell[size_t(q)])]))
                meets.push_back({a, inCell[size_t(q)]});
    };
    for (int32_t p = 0; p < int32_t(n); ++p) {
        const int32_t a = inCell[size_t(p)];
        const size_t c = size_t(cellOf[size_t(a)]);
        test(a, p + 1, cellStart[c + 2]);
        test(a, cellStart[c - stride + 1], cellStart[c - stride + 2]);
        test(a, cellStart[c + stride], cellStart[c + stride + 2]);
    }

    for (const auto& m : meets) {
        ++out.start[size_t(m.first) + 1];
        ++out.start[size_t(m.second) + 1];
    }
    for (size_t i = 1; i <= n; ++i) out.start[i] += out.start[i - 1];
    out.partner.resize(2 * meets.size());
    std::vector<int32_t> next(out.start.begin(), out.start.end() - 1);
    for (const auto& m : meets) {
        out.partner[size_t(next[size_t(m.first)]++)] = m.second;
        out.partner[size_t(next[size_t(m.second)]++)] = m.first;
    }
    return true;
}
