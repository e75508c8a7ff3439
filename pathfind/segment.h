// Plane geometry of the route search, in double precision on float inputs.
#pragma once

struct Vec2 {
    double x, y;
};

inline Vec2 operator+(Vec2 a, Vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(double k, Vec2 a)
{
    return {k * a.x, k * a.y};
}
double length(Vec2 v);
// v scaled to length 1; the zero vector stays zero.
Vec2 unit(Vec2 v);

// Where the segment p + t·d (0 <= t <= 1) meets the segment s + u·e;
// touching counts. False when either segment lies strictly on one side of
// the other's line, and when the two are collinear (a segment running along
// a side does not cross it), so the answer is never NaN for finite input.
bool segmentIntersection(Vec2 p, Vec2 d, Vec2 s, Vec2 e, Vec2& at);
