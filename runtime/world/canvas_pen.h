// The pen of a canvas actor and the drawing it does on a canvas's pixels:
// the staircase brush it stamps and lines clipped to a rectangle. Nothing
// here writes outside the clip rectangle, whatever the coordinates.
#pragma once
#include <cstdint>

class KrPaintTarget;

// A colour in the canvas pixel layout: blue, green, red, alpha.
struct stPenColour {
    uint8_t blue = 0, green = 0, red = 0, alpha = 0;
    bool operator==(const stPenColour& o) const
    {
        return blue == o.blue && green == o.green && red == o.red && alpha == o.alpha;
    }
    bool operator!=(const stPenColour& o) const { return !(*this == o); }
};

// The drawing state of one canvas actor. A pen never set is all zero:
// transparent black, size 0 (which stamps as size 2), at (0, 0).
struct stPen {
    stPenColour colour;
    int32_t size = 0;
    int32_t x = 0, y = 0;
};
static_assert(sizeof(stPen) == 16, "the pen is 16 bytes");

// A clip for lines: clipLine keeps end points on the edges xmax and ymax,
// while the brush writes only where xmin <= x < xmax and ymin <= y < ymax.
struct stLineClip {
    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct stBrushPoint {
    int8_t dx, dy;
};

// The points the brush of a size stamps, relative to the point stamped,
// in their order; *count is set to their number.
const stBrushPoint* brushPoints(int32_t size, int* count);

// Stamps the brush at (x, y): put(px, py) for each point in order, stopping
// at the first point inside(px, py) refuses. Answers whether every point
// was put.
template <class Inside, class Put> bool stampBrush(int32_t size, int64_t x, int64_t y, Inside inside, Put put)
{
    int count = 0;
    const stBrushPoint* points = brushPoints(size, &count);
    for (int i = 0; i < count; ++i) {
        const int64_t px = x + points[i].dx, py = y + points[i].dy;
        if (!inside(px, py)) return false;
        put(int32_t(px), int32_t(py));
    }
    return true;
}

// Blue, green and red mixed linearly from a (t = 0) to b (t = 1),
// truncated; alpha 255.
stPenColour lerpColor(double t, const stPenColour& a, const stPenColour& b);

// Moves the ends of the segment onto the clip's edges (Cohen-Sutherland,
// exact integer arithmetic for any 32-bit coordinates). False when nothing
// of it lies inside. With two different colours, a moved end gets the
// colour at its place on the unclipped segment.
bool clipLine(const stLineClip& clip, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, stPenColour& colour0,
              stPenColour& colour1);
// Bresenham from (x0, y0) to (x1, y1), both included, stamping the brush
// at each point; with two colours each point takes the colour at its
// travelled fraction of the steps.
void drawLineSteps(const stLineClip& clip, KrPaintTarget* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                   const stPenColour& colour0, const stPenColour& colour1, int32_t size);
void drawLine(const stLineClip& clip, KrPaintTarget* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              stPenColour colour0, stPenColour colour1, int32_t size);
// The brush at (x, y) through the target's pixel writer, within the clip.
void drawBrush(const stLineClip& clip, KrPaintTarget* target, int64_t x, int64_t y, int32_t size,
               const stPenColour& colour);
