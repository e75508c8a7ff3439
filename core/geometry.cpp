#include "core/geometry.h"

#include "core/globals.h"

#include <cmath>
#include <limits>

double computeDirection(double x1, double y1, double x2, double y2)
{
    if (x1 == x2) {
        if (y2 < y1) return 90;
        if (y2 > y1) return 270;
        return 0;
    }
    if (y1 == y2) return x2 > x1 ? 0 : 180;
    double degrees = std::atan2(y1 - y2, x2 - x1) * 180 / pi;
    return degrees < 0 ? degrees + 360 : degrees;
}

int32_t truncToInt(double v)
{
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
