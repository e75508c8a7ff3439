// Box: an obstacle rectangle by its centre and size (floats, sizes >= 0),
// with a disabled flag and the search's four corner-node indexes. Its
// BoxShape (all but the corner nodes) is what the merge compares.
#pragma once
#include "pathfind/rtree.h"
#include <cmath>
#include <cstdint>

struct BoxShape {
    float cx = 0, cy = 0, w = 0, h = 0;
    uint8_t disabled = 0;

    // False for a disabled box; the edges count as inside.
    bool ContainsPoint(float x, float y) const
    {
        if (disabled) return false;
        return std::fabs(x - cx) <= w / 2 && std::fabs(y - cy) <= h / 2;
    }
    // Both corners of `inner` lie in `outer`.
    static bool Contains(const BoxShape& inner, const BoxShape& outer)
    {
        return outer.ContainsPoint(inner.cx + inner.w / 2, inner.cy + inner.h / 2) &&
               outer.ContainsPoint(inner.cx - inner.w / 2, inner.cy - inner.h / 2);
    }
    // The two overlap or share an edge.
    static bool Touches(const BoxShape& a, const BoxShape& b)
    {
        return std::fabs(a.cx - b.cx) <= (a.w + b.w) / 2 && std::fabs(a.cy - b.cy) <= (a.h + b.h) / 2;
    }
    // a becomes the smallest box covering a and b.
    static void Unite(BoxShape& a, const BoxShape& b);

    // (cx ± w/2, cy ± h/2): the rectangle the obstacle tree files it under.
    RTreeRect Rect() const { return {{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}}; }
};

struct Box : BoxShape {
    int32_t cornerNode[4] = {-1, -1, -1, -1};

    // Centred on (cx, cy), enabled.
    static Box Centred(float cx, float cy, float w, float h);
    // Centre (x + w/2, y + h/2), size |w| × |h|, enabled.
    static Box FromRect(float x, float y, float w, float h);
};
