/*
 * Draws brush stamps and lines into a paint target, with a colour that can blend from one end to
 * the other. A line is first cut to the clip rectangle, then walked pixel by pixel in whole-number
 * steps, and a brush is stamped at each step. The stamps are tested against the clip and the
 * target again, since a brush reaches beyond the point it is placed at. Coordinates are 64 bits
 * wide until a pixel is known to be inside.
 */
#include "runtime/world/canvas_pen.h"
#include <algorithm>
#include "sprite/paint.h"

namespace {

// The staircase: size 1 stamps the first point, every other size the first
// 4, then 9 from size 3, 16 from 4, 25 from 8 and all 36 from 13.
const stBrushPoint kBrush[] = {
    {0, 0},  {1, 0},  {1, 1},  {0, 1},                                                                  // 2
    {2, 1},  {2, 2},  {2, 3},  {1, 3},  {0, 3},                                                         // 3
    {3, 3},  {3, 4},  {3, 5},  {3, 6},  {2, 6},  {1, 6},  {0, 6},                                       // 4
    {4, 6},  {4, 7},  {4, 8},  {4, 9},  {4, 10}, {3, 10}, {2, 10}, {1, 10}, {0, 10},                    // 8
    {5, 10}, {5, 11}, {5, 12}, {5, 13}, {5, 14}, {5, 15}, {4, 15}, {3, 15}, {2, 15}, {1, 15}, {0, 15},  // 13
};

// One bit for each side, so that two codes can be combined: a common bit means both ends lie
// beyond the same side.
enum : int { OUT_BELOW = 1, OUT_ABOVE = 2, OUT_RIGHT = 4, OUT_LEFT = 8 };

// Points on the clip's edges count as inside, the maximum ones included; 0 means inside on both
// axes.
int outcode(const stLineClip& c, int64_t x, int64_t y)
{
    int code = 0;
    if (y > c.ymax)
        code |= OUT_BELOW;
    else if (y < c.ymin)
        code |= OUT_ABOVE;
    if (x > c.xmax)
        code |= OUT_RIGHT;
    else if (x < c.xmin)
        code |= OUT_LEFT;
    return code;
}

// The a coordinate where the segment crosses b = edge; b0 != b1. The
// product needs more than 64 bits for coordinates far apart.
int64_t crossing(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t edge)
{
    // Multiplies before dividing to keep the precision, and cuts the fraction: with a from 0 to
    // 10, b from 0 to 20 and the edge at 5, the result is 50 / 20 = 2.
    return a0 + int64_t(static_cast<__int128>(edge - b0) * (a1 - a0) / (b1 - b0));
}

int64_t magnitude(int64_t v)
{
    return v < 0 ? -v : v;
}

}  // namespace

// Returns the one shared table; the size only decides how many of its leading points count, so a
// larger brush contains every smaller one. Size 5 uses 16 points.
const stBrushPoint* brushPoints(int32_t size, int* count)
{
    *count = size == 1 ? 1 : size >= 13 ? 36 : size >= 8 ? 25 : size >= 4 ? 16 : size >= 3 ? 9 : 4;
    return kBrush;
}

// Fractions are cut: a quarter of the way from 200 to 100 gives 175. The result is opaque whatever
// the alpha of the two colours.
stPenColour lerpColor(double t, const stPenColour& a, const stPenColour& b)
{
    auto mix = [t](uint8_t from, uint8_t to) { return uint8_t(int(from + (int(to) - int(from)) * t)); };
    stPenColour c;
    c.blue = mix(a.blue, b.blue);
    c.green = mix(a.green, b.green);
    c.red = mix(a.red, b.red);
    c.alpha = 255;
    return c;
}

// Cuts the segment in place, one side at a time, and moves the colours with the ends. False means
// nothing of it is inside; the ends may have been moved by then.
bool clipLine(const stLineClip& clip, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, stPenColour& colour0,
              stPenColour& colour1)
{
    // The colours are worked out from the original segment, as x0 to y1 change during the cutting.
    // For x from -10 to 30 cut to 0..20, the new ends lie at 0.25 and 0.75 of the blend.
    const int64_t startX = x0, startY = y0, endX = x1, endY = y1;
    const stPenColour startColour = colour0, endColour = colour1;
    const bool blend = colour0 != colour1;
    // The fraction of the unclipped segment at which a point lies, along
    // its longer axis.
    auto fraction = [&](int64_t x, int64_t y) {
        // Dividing by the longer side avoids a zero divisor; only a single point has both sides 0,
        // and it gets 0.
        if (magnitude(endX - startX) >= magnitude(endY - startY))
            return endX == startX ? 0.0 : double(x - startX) / double(endX - startX);
        return double(y - startY) / double(endY - startY);
    };
    int code0 = outcode(clip, x0, y0), code1 = outcode(clip, x1, y1);
    while (code0 | code1) {
        // Past this test the ends share no side, so the end beyond an edge and the other end
        // differ on that axis, as crossing requires.
        if (code0 & code1) return false;
        const bool first = code0 != 0;
        const int code = first ? code0 : code1;
        int64_t x, y;
        if (code & OUT_BELOW) {
            x = crossing(x0, x1, y0, y1, clip.ymax);
            y = clip.ymax;
        } else if (code & OUT_ABOVE) {
            x = crossing(x0, x1, y0, y1, clip.ymin);
            y = clip.ymin;
        } else if (code & OUT_RIGHT) {
            y = crossing(y0, y1, x0, x1, clip.xmax);
            x = clip.xmax;
        } else {
            y = crossing(y0, y1, x0, x1, clip.xmin);
            x = clip.xmin;
        }
        if (first) {
            x0 = x;
            y0 = y;
            if (blend) colour0 = lerpColor(fraction(x, y), startColour, endColour);
            // The code is computed again because an end brought to a horizontal edge may still lie
            // beyond a vertical one.
            code0 = outcode(clip, x0, y0);
        } else {
            x1 = x;
            y1 = y;
            if (blend) colour1 = lerpColor(fraction(x, y), startColour, endColour);
            code1 = outcode(clip, x1, y1);
        }
    }
    return true;
}

namespace {

// Where a brush may write: the clip within the target's pixels.
struct BrushArea {
    int64_t xmin, ymin, xmax, ymax;
};

// The maximum sides are exclusive here, as the target's width and height are. A clip wholly off
// the target gives an area that no pixel passes.
BrushArea brushArea(const stLineClip& clip, const KrPaintTarget* target)
{
    return {std::max<int64_t>(clip.xmin, 0), std::max<int64_t>(clip.ymin, 0),
            std::min<int64_t>(clip.xmax, target->width), std::min<int64_t>(clip.ymax, target->height)};
}

void stampMapped(const BrushArea& area, KrPaintTarget* target, int64_t x, int64_t y, int32_t size, uint32_t mapped)
{
    stampBrush(
        size, x, y,
        [&](int64_t px, int64_t py) { return px >= area.xmin && px < area.xmax && py >= area.ymin && py < area.ymax; },
        [&](int32_t px, int32_t py) { putMappedPixel(target, px, py, mapped); });
}

uint32_t mapped(const KrPaintTarget* target, const stPenColour& c)
{
    return mapSurfaceColour(target, c.blue, c.green, c.red, c.alpha);
}

}  // namespace

void drawBrush(const stLineClip& clip, KrPaintTarget* target, int64_t x, int64_t y, int32_t size,
               const stPenColour& colour)
{
    stampMapped(brushArea(clip, target), target, x, y, size, mapped(target, colour));
}

// Walks the segment as given, without shortening it; pixels outside are dropped one at a time by
// the stamps.
void drawLineSteps(const stLineClip& clip, KrPaintTarget* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                   const stPenColour& colour0, const stPenColour& colour1, int32_t size)
{
    // Both lengths are doubled so that half of the longer one, used in the error, is still a whole
    // number.
    const int64_t dx = 2 * magnitude(x1 - x0), dy = 2 * magnitude(y1 - y0);
    const int64_t sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    const bool blend = colour0 != colour1;
    const int64_t steps = (dx > dy ? dx : dy) / 2;
    const BrushArea area = brushArea(clip, target);
    // The colour is mapped once per line, or once per change of a blend.
    stPenColour shown = colour0;
    uint32_t pixel = mapped(target, shown);
    int64_t step = 0;
    auto stamp = [&](int64_t x, int64_t y) {
        if (blend) {
            // The first stamp has fraction 0 and the last has 1; a single point has no steps and
            // takes colour0.
            const stPenColour colour = lerpColor(steps ? double(step) / double(steps) : 0.0, colour0, colour1);
            if (colour != shown) pixel = mapped(target, shown = colour);
        }
        stampMapped(area, target, x, y, size, pixel);
        ++step;
    };
    // Along the longer axis a, the other axis b stepping when the error
    // reaches 0; a line of equal sides walks along y.
    int64_t x = x0, y = y0;
    // The references a and b stand for x and y in either order, so stamp(x, y) sees every step
    // whichever axis leads.
    auto walk = [&](int64_t& a, int64_t& b, int64_t aEnd, int64_t sa, int64_t sb, int64_t da, int64_t db) {
        // From (0, 0) to (4, 2) the error starts at 4 - 8 / 2 = 0, and the stamps fall on (0, 0),
        // (1, 1), (2, 1), (3, 2) and (4, 2).
        int64_t error = db - da / 2;
        for (;;) {
            stamp(x, y);
            // Tested after the stamp, so both ends are drawn and a single point is stamped once.
            if (a == aEnd) break;
            if (error >= 0) {
                b += sb;
                error -= da;
            }
            a += sa;
            error += db;
        }
    };
    if (dy < dx)
        walk(x, y, x1, sx, sy, dx, dy);
    else
        walk(y, x, y1, sy, sx, dy, dx);
}

// Cutting first keeps the number of steps within the clip's size, however far away the ends are.
// The colours come by value because clipLine changes them.
void drawLine(const stLineClip& clip, KrPaintTarget* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              stPenColour colour0, stPenColour colour1, int32_t size)
{
    if (!clipLine(clip, x0, y0, x1, y1, colour0, colour1)) return;
    drawLineSteps(clip, target, x0, y0, x1, y1, colour0, colour1, size);
}
