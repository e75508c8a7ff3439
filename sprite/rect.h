// Inclusive integer rectangles: bounds, clips and dirty areas.
#pragma once
#include <algorithm>
#include <cstdint>

struct KrRect {
    int32_t xmin = -1, ymin = -1, xmax = -2, ymax = -2;

    KrRect() = default;
    KrRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : xmin(x0), ymin(y0), xmax(x1), ymax(y1) {}

    bool IsEmpty() const { return xmax < xmin || ymax < ymin; }
    int32_t Width() const { return xmax - xmin + 1; }
    int32_t Height() const { return ymax - ymin + 1; }
    void SetEmpty() { *this = KrRect(); }

    bool Intersect(const KrRect& o) const
    {
        return xmax >= o.xmin && o.xmax >= xmin && ymax >= o.ymin && o.ymax >= ymin;
    }
    bool HasInside(int32_t x, int32_t y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
    // o lies wholly inside this rectangle (shared edges count as inside).
    bool Contains(const KrRect& o) const
    {
        return o.xmin >= xmin && o.xmax <= xmax && o.ymin >= ymin && o.ymax <= ymax;
    }
    bool operator==(const KrRect& o) const
    {
        return xmin == o.xmin && ymin == o.ymin && xmax == o.xmax && ymax == o.ymax;
    }
    bool operator!=(const KrRect& o) const { return !(*this == o); }
};

// Grows r to the smallest rectangle holding both.
inline void unionRect(KrRect& r, const KrRect& o)
{
    r.xmin = std::min(r.xmin, o.xmin);
    r.ymin = std::min(r.ymin, o.ymin);
    r.xmax = std::max(r.xmax, o.xmax);
    r.ymax = std::max(r.ymax, o.ymax);
}

// Clips r to o; the result may be empty.
inline void intersectRect(KrRect& r, const KrRect& o)
{
    r.xmin = std::max(r.xmin, o.xmin);
    r.ymin = std::max(r.ymin, o.ymin);
    r.xmax = std::min(r.xmax, o.xmax);
    r.ymax = std::min(r.ymax, o.ymax);
}
