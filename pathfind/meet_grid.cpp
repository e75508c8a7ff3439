#include "pathfind/meet_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How crowded the cells may be before the grid gives up: the sum over the
// cells of their rectangles squared, per rectangle.
constexpr uint64_t maxCrowding = 16;

// How many cells of at least `smallest` fit across lo to hi, at most `most`.
double cellsAcross(double lo, double hi, double smallest, double most)
{
    if (!(hi > lo)) return 1;
    if (!(smallest > 0)) return most;
    return std::min(most, std::ceil((hi - lo) / smallest));
}

}  // namespace

// Cells are larger than any rectangle by a margin far above the rounding
// here, so the low edges of two rectangles that meet lie in the same or in
// neighbouring cells.
int MeetGrid::Axis::Cell(float x) const
{
    double t = (double(x) - lo) * scale;
    if (!(t > 0)) return 0;
    if (t >= cells) return cells - 1;
    return int(t);
}

size_t MeetGrid::CellOf(const RTreeRect& rect) const
{
    return size_t(ay.Cell(rect.min[1]) + 1) * stride + size_t(ax.Cell(rect.min[0])) + 1;
}

MeetGrid::Axis MeetGrid::MakeAxis(double lo, double hi, double smallest, double cells)
{
    Axis a;
    double size = std::max(smallest, (hi - lo) / cells);
    if (!(size > 0)) return a;
    a.lo = lo;
    a.scale = 1 / size;
    a.cells = std::max(1, int(std::min(cells, std::ceil((hi - lo) / size))));
    return a;
}

bool MeetGrid::File(const std::vector<RTreeRect>& rects)
{
    const size_t n = rects.size();
    stride = 0;
    cellStart.clear();
    size = 0;
    if (n == 0) return true;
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
        if (!std::isfinite(largest[axis]) || !std::isfinite(hi[axis] - lo[axis])) return false;
    // Cells a little larger than the largest rectangle, at most about n of
    // them: the axis that needs fewer keeps what it needs, up to a square.
    const double smallest[2] = {largest[0] * 1.001, largest[1] * 1.001}, budget = double(n);
    double across[2] = {cellsAcross(lo[0], hi[0], smallest[0], budget), cellsAcross(lo[1], hi[1], smallest[1], budget)};
    if (across[0] * across[1] > budget) {
        int fewer = across[0] <= across[1] ? 0 : 1;
        across[fewer] = std::min(across[fewer], std::floor(std::sqrt(budget)));
        across[1 - fewer] = std::floor(budget / across[fewer]);
    }
    ax = MakeAxis(lo[0], hi[0], smallest[0], across[0]);
    ay = MakeAxis(lo[1], hi[1], smallest[1], across[1]);

    // Each rectangle in the cell of its low corner, cell by cell, in the
    // order given within a cell: the counts become each cell's end, and the
    // rectangles, taken from the last, fill their cells from the end.
    stride = size_t(ax.cells) + 1;
    const size_t cells = size_t(ay.cells + 2) * stride + 1;
    std::vector<uint32_t> cellOf(n);
    std::vector<int32_t> counts(cells + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        cellOf[i] = uint32_t(CellOf(rects[i]));
        ++counts[cellOf[i]];
    }
    uint64_t crowding = 0;
    int32_t end = 0;
    for (int32_t& count : counts) {
        crowding += uint64_t(count) * uint64_t(count);
        count = end += count;
    }
    if (crowding > maxCrowding * n) {
        stride = 0;
        return false;
    }
    if (capacity < n) {
        filed.reset(new Filed[n]);
        capacity = n;
    }
    size = n;
    // The copying asks for the places it will write well ahead of writing
    // them: a cell's end then is at most a few places past where its count
    // stands now.
    constexpr size_t ahead = 16;
    for (size_t i = n; i-- > 0;) {
        if (i >= ahead) __builtin_prefetch(&filed[size_t(counts[cellOf[i - ahead]] - 1)], 1);
        filed[size_t(--counts[cellOf[i]])] = {rects[i], int32_t(i), cellOf[i]};
    }
    cellStart = std::move(counts);
    return true;
}
