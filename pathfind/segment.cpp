/*
 * Tests whether two segments cross by the signs of cross products, and finds the crossing point
 * from their magnitudes.
 */
#include "pathfind/segment.h"

#include <cmath>

namespace {

double cross(Vec2 a, Vec2 b)
{
    return a.x * b.y - a.y * b.x;
}

bool strictlySameSide(double a, double b)
{
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

}  // namespace

double length(Vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vec2 unit(Vec2 v)
{
    double len = length(v);
    return len > 0 ? Vec2{v.x / len, v.y / len} : Vec2{0, 0};
}

bool segmentIntersection(Vec2 p, Vec2 d, Vec2 s, Vec2 e, Vec2& at)
{
    if (strictlySameSide(cross(d, s - p), cross(d, s + e - p))) return false;
    // Distances from the second line, up to the common factor |e|.
    double fromStart = std::fabs(cross(e, p - s));
    double fromEnd = std::fabs(cross(e, p + d - s));
    if (strictlySameSide(cross(e, p - s), cross(e, p + d - s))) return false;
    // The two distances divide d in their ratio: p (0,0), d (4,0), s (1,-1), e (0,2) give 2 and 6,
    // so at is p + 2/8 of d, (1,0).
    double sum = fromStart + fromEnd;
    if (!(sum > 0)) return false;  // collinear, or not a number
    at = p + (fromStart / sum) * d;
    return true;
}
