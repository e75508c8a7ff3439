// A plain rectangle shape: an outline, a filled rectangle or a cross of one
// colour, with its geometry, software drawing and shape test.
#pragma once
#include <cstdint>
#include "sprite/color_filter.h"
#include "sprite/fixed.h"
#include "sprite/rect.h"
#include "sprite/resource.h"

class KrPaintTarget;

enum { KR_BOX_OUTLINE = 0, KR_BOX_FILLED = 1, KR_BOX_CROSS = 2 };

class KrBoxResource : public KrResource {
public:
    // colour holds the bytes blue, green, red, alpha (0xAARRGGBB). The id
    // is the next number of the box counter, which starts at 1. A negative
    // size counts as 0: the box shows nothing.
    KrBoxResource(const vekString& name, int32_t width, int32_t height, uint32_t colour, int kind);

    int Type() const override { return KR_BOX_RESOURCE; }
    const vekString& TypeName() const override;
    KrBoxResource* ToBoxResource() override { return this; }

    // The screen rectangle at a fixed-point transform: from the position,
    // or centred on it for a cross; scaled and placed rounding down.
    void CalcBounds(const KrTransform& t, KrRect* bounds) const;
    // Draws the shape's pixels that lie inside the clip; an outline edge
    // that the clip cuts off, or a cross whose centre it cuts off, is not
    // drawn. Each pixel is drawn once.
    void Draw(KrPaintTarget* target, const KrTransform& t, const KrColorFilter& filter, const KrRect& clip) const;
    // The shape as OpenGL lines or a quad in the colour under the filter,
    // at depth z.
    void DrawOpenGL(const KrTransform& t, const KrColorFilter& filter, int32_t z) const;
    // Whether an object pixel of a point inside the bounds belongs to the
    // shape; with wholeBox, whether it lies inside the box.
    bool HitTestShape(int ox, int oy, bool wholeBox) const;

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int Kind() const { return kind; }
    uint32_t Colour() const { return colour; }
    bool HasAlpha() const { return alpha != 0; }

private:
    // The unscaled rectangle in object pixels.
    KrRect ObjectRect() const;

    int32_t width, height;
    int kind;
    uint32_t colour;
    uint8_t alpha;  // the colour's alpha byte is not 255
};
