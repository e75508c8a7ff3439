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
    return Centred(x + w / 2, y + h / 2, std::fabs(w), std::fabs(h));
}

bool Box::ContainsPoint(float x, float y) const
{
    if (disabled) return false;
    return std::fabs(x - cx) <= w / 2 && std::fabs(y - cy) <= h / 2;
}

bool Box::Contains(const Box& inner, const Box& outer)
{
    return outer.ContainsPoint(inner.cx + inner.w / 2, inner.cy + inner.h / 2) &&
           outer.ContainsPoint(inner.cx - inner.w / 2, inner.cy - inner.h / 2);
}

bool Box::Touches(const Box& a, const Box& b)
{
    return std::fabs(a.cx - b.cx) <= (a.w + b.w) / 2 && std::fabs(a.cy - b.cy) <= (a.h + b.h) / 2;
}

void Box::Unite(Box& a, const Box& b)
{
    float left = std::fmin(a.cx - a.w / 2, b.cx - b.w / 2);
    float right = std::fmax(a.cx + a.w / 2, b.cx + b.w / 2);
    float bottom = std::fmin(a.cy - a.h / 2, b.cy - b.h / 2);
    float top = std::fmax(a.cy + a.h / 2, b.cy + b.h / 2);
    a.w = right - left;
    a.h = top - bottom;
    a.cx = left + a.w / 2;
    a.cy = bottom + a.h / 2;
}

RTreeRect Box::Rect() const
{
    return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}};
}
