/*
 * Builds boxes from centre or corner form, and grows one in place to cover another.
 */
#include "pathfind/box.h"

#include <cmath>

Box Box::Centred(float cx, float cy, float w, float h)
{
    Box b;
    b.cx = cx;
    b.cy = cy;
    b.w = w;
    b.h = h;
    return b;
}

Box Box::FromRect(float x, float y, float w, float h)
{
    // A negative size works: x 10, w -4 gives centre 8, width 4.
    return Centred(x + w / 2, y + h / 2, std::fabs(w), std::fabs(h));
}

void BoxShape::Unite(BoxShape& a, const BoxShape& b)
{
    float left = std::fmin(a.cx - a.w / 2, b.cx - b.w / 2);
    float right = std::fmax(a.cx + a.w / 2, b.cx + b.w / 2);
    float bottom = std::fmin(a.cy - a.h / 2, b.cy - b.h / 2);
    float top = std::fmax(a.cy + a.h / 2, b.cy + b.h / 2);
    // Overwrites a only now, as all four edges needed its old values.
    a.w = right - left;
    a.h = top - bottom;
    a.cx = left + a.w / 2;
    a.cy = bottom + a.h / 2;
}
