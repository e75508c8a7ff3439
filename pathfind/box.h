// Box: an obstacle rectangle by its centre and size (floats, sizes >= 0),
// with a disabled flag and the search's four corner-node indexes.
#pragma once
#include "pathfind/rtree.h"
#include <cstdint>

struct Box {
    float cx = 0, cy = 0, w = 0, h = 0;
    uint8_t disabled = 0;
    int32_t cornerNode[4] = {-1, -1, -1, -1};

    // Centred on (cx, cy), enabled.
    static Box Centred(float cx, float cy, float w, float h);
    // Centre (x + w/2, y + h/2), size |w| × |h|, enabled.
    static Box FromRect(float x, float y, float w, float h);
    // False for a disabled box; the edges count as inside.
    bool ContainsPoint(float x, float y) const;
    // Both corners of `inner` lie in `outer`.
    static bool Contains(const Box& inner, const Box& outer);
    // The two overlap or share an edge.
    static bool Touches(const Box& a, const Box& b);
    // a becomes the smallest box covering a and b.
    static void Unite(Box& a, const Box& b);

    // (cx ± w/2, cy ± h/2): the rectangle the obstacle tree files it under.
    RTreeRect Rect() const;
};
