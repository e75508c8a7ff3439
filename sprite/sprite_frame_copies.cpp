// What is made from a frame's runs: its collision map and its canvas copy.
#include "sprite/sprite_frame.h"
#include "sprite/canvas_resource.h"
#include "sprite/paint.h"
#include "sprite/pixel_block.h"

namespace {

// Fixed point of a whole-pixel position, or false when it does not fit.
bool toFixed(int64_t pixels, int32_t* fixed)
{
    const int64_t v = pixels * KR_FIXED_ONE;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *fixed = int32_t(v);
    return true;
}

}  // namespace

KrHitMask* KrFrame::CreateCollisionMap(int32_t xScale, int32_t yScale)
{
    if (collisionMap) return collisionMap.get();
    if (!KrHitMask::Fits(width, height)) return nullptr;
    PixelUse use(this);
    const uint8_t* p = use.Pixels();
    if (!p) return nullptr;
    collisionMap.reset(new KrHitMask(width, height, xScale, yScale));
    for (int y = 0; y < height; ++y) {
        int count;
        const uint8_t* seg = krLineSegments(p, y, &count);
        for (int s = 0; s < count; ++s, seg += 8) {
            KrSegment sg(p, seg);
            collisionMap->SetRun(y, sg.start, sg.end - sg.start + 1);
        }
    }
    return collisionMap.get();
}

KrCanvasResource* KrFrame::CreateCanvasResource(int* dx, int* dy)
{
    const int64_t w = int64_t(width) + 2, h = int64_t(height) + 2;
    KrTransform at;  // the frame's top-left pixel lands on (1, 1)
    if (width < 0 || height < 0 || !KrPixelStore::SizeFits(w, h) || !toFixed(1 - int64_t(offsetX), &at.x) ||
        !toFixed(1 - int64_t(offsetY), &at.y))
        return nullptr;
    KrCanvasResource* canvas = new KrCanvasResource("fromSprite", int(w), int(h));
    KrPaintTarget target;
    if (target.InitForMemory(int(w), int(h), canvas->Store().Row(0)))
        Draw(&target, at, KrColorFilter(), KrRect(0, 0, int(w) - 1, int(h) - 1));
    *dx = -offsetX;
    *dy = -offsetY;
    return canvas;
}
