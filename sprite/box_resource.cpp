#include "sprite/box_resource.h"
#include <algorithm>
#include <vector>
#include "sprite/paint.h"

namespace {

uint32_t boxCounter = 0;

// Screen coordinates stay this far inside the 32-bit range, so that the
// widths of rectangles made from them never overflow.
constexpr int64_t kFarthest = int64_t(1) << 30;

// An object coordinate scaled to screen pixels and placed at position p (in
// pixels), rounding down.
int32_t placed(int32_t c, int32_t scale, int32_t p)
{
    const int64_t v = (((int64_t(c) * KR_FIXED_ONE * scale) >> KR_FIXED_SHIFT) >> KR_FIXED_SHIFT) + p;
    return int32_t(std::clamp(v, -kFarthest, kFarthest));
}

// Draws pixels of one colour through one blitter: whole rows, single pixels.
class ShapePainter {
public:
    ShapePainter(KrPaintTarget* target, KrBlitter blit, const KrColorFilter& filter, uint32_t colour, int longest)
        : target(target), blit(blit), filter(filter), run(size_t(longest) * 4)
    {
        for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(colour >> (8 * (i % 4)));
    }
    void Row(int y, int x0, int x1) { blit(target, At(x0, y), run.data(), 4, x1 - x0 + 1, &filter); }
    // One blitter call per pixel of column x from y0 to y1, leaving out
    // the rows skip0 and skip1, which a row already drew.
    void Column(int x, int y0, int y1, int skip0, int skip1)
    {
        for (int y = y0; y <= y1; ++y)
            if (y != skip0 && y != skip1) blit(target, At(x, y), run.data(), 4, 1, &filter);
    }

private:
    uint8_t* At(int x, int y) const
    {
        return target->pixels + ptrdiff_t(y) * target->pitch + ptrdiff_t(x) * target->bytesPerPixel;
    }
    KrPaintTarget* target;
    KrBlitter blit;
    const KrColorFilter& filter;
    std::vector<uint8_t> run;
};

}  // namespace

KrBoxResource::KrBoxResource(const vekString& boxName, int32_t w, int32_t h, uint32_t c, int k)
    : width(std::max(w, 0)), height(std::max(h, 0)), kind(k), colour(c), alpha((c >> 24) != 255)
{
    SetNameAndId(boxName, ++boxCounter);
}

const vekString& KrBoxResource::TypeName() const
{
    static const vekString typeName("Box");
    return typeName;
}

KrRect KrBoxResource::ObjectRect() const
{
    const int32_t hw = kind == KR_BOX_CROSS ? width / 2 : 0;
    const int32_t hh = kind == KR_BOX_CROSS ? height / 2 : 0;
    return KrRect(-hw, -hh, width - hw - 1, height - hh - 1);
}

void KrBoxResource::CalcBounds(const KrTransform& t, KrRect* bounds) const
{
    const KrRect o = ObjectRect();
    const int32_t x = t.x >> KR_FIXED_SHIFT, y = t.y >> KR_FIXED_SHIFT;
    *bounds = KrRect(placed(o.xmin, t.xScale, x), placed(o.ymin, t.yScale, y), placed(o.xmax, t.xScale, x),
                     placed(o.ymax, t.yScale, y));
}

void KrBoxResource::Draw(KrPaintTarget* target, const KrTransform& t, const KrColorFilter& filter,
                         const KrRect& clip) const
{
    if (target->openGL || !target->pixels) return;
    KrBlitter blit = target->SelectBlitter(filter, HasAlpha());
    if (!blit) return;
    KrRect b;
    CalcBounds(t, &b);
    KrRect r = b;
    intersectRect(r, clip);
    if (r.IsEmpty()) return;
    ShapePainter paint(target, blit, filter, colour, r.Width());

    if (kind == KR_BOX_FILLED) {
        for (int y = r.ymin; y <= r.ymax; ++y) paint.Row(y, r.xmin, r.xmax);
    } else if (kind == KR_BOX_CROSS) {
        const int u = (b.xmin + b.xmax) / 2, v = (b.ymin + b.ymax) / 2;
        if (!r.HasInside(u, v)) return;
        paint.Row(v, r.xmin, r.xmax);
        paint.Column(u, r.ymin, r.ymax, v, v);
    } else {
        const bool top = r.ymin == b.ymin, bottom = r.ymax == b.ymax;
        if (top) paint.Row(r.ymin, r.xmin, r.xmax);
        if (bottom && r.ymax != r.ymin) paint.Row(r.ymax, r.xmin, r.xmax);
        const int skip0 = top ? r.ymin : r.ymin - 1, skip1 = bottom ? r.ymax : r.ymax + 1;
        if (r.xmin == b.xmin) paint.Column(r.xmin, r.ymin, r.ymax, skip0, skip1);
        if (r.xmax == b.xmax && r.xmax != r.xmin) paint.Column(r.xmax, r.ymin, r.ymax, skip0, skip1);
    }
}

bool KrBoxResource::HitTestShape(int ox, int oy, bool wholeBox) const
{
    // The box's own rectangle; for a cross it is centred on the origin.
    if (wholeBox || kind == KR_BOX_FILLED) return ObjectRect().HasInside(ox, oy);
    // The border of an outline; for a cross, whose origin is its centre,
    // ox = 0 and oy = 0 are its two lines.
    return ox == 0 || ox == width - 1 || oy == 0 || oy == height - 1;
}
