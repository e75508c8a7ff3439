// What scripts draw on a canvas actor: the pen, lines, pixels, the erase
// and the saved copy. Every drawing refreshes the canvas resource, so that
// all the canvases showing it (the clones of the name) redraw and their
// collision maps are made again.
#include "runtime/world/actor.h"
#include "runtime/world/canvas_pen.h"
#include "sprite/canvas.h"
#include "sprite/paint.h"
#include <algorithm>

namespace {

// The pen's colour for a script's values: components limited to 0..255,
// the transparency to 0..1.
stPenColour penColour(int32_t r, int32_t g, int32_t b, double transp)
{
    auto limit = [](int32_t v) { return uint8_t(std::min(std::max(v, 0), 255)); };
    stPenColour c;
    c.red = limit(r);
    c.green = limit(g);
    c.blue = limit(b);
    // Transparency becomes opacity, cut toward zero: 0 gives 255, 0.5 gives 127 (from 127.5) and 1
    // gives 0. NaN counts as transparency 0, so it gives an opaque pen.
    c.alpha = uint8_t(truncToInt32(255 - limitTransparency(transp) * 255));
    return c;
}

}  // namespace

stPen* Actor::DrawingPen()
{
    // The drawing methods use canvasResource with no check of their own, relying on null here to
    // stop them first.
    if (!canvas || !canvasResource) return nullptr;
    if (!pen) pen = std::make_unique<stPen>();
    return pen.get();
}

void Actor::SetPen(int32_t r, int32_t g, int32_t b, double transp, int32_t size)
{
    stPen* p = DrawingPen();
    if (!p) return;
    p->colour = penColour(r, g, b, transp);
    // A size of 0 or less becomes 1, and 40 becomes 15.
    p->size = std::min(std::max(size, 1), 15);
}

void Actor::PenMoveTo(int32_t x, int32_t y)
{
    stPen* p = DrawingPen();
    if (!p) return;
    p->x = x;
    p->y = y;
}

// Successive calls draw joined segments: after PenMoveTo(0, 0), calls with (10, 0) and (10, 5)
// draw two lines that meet at (10, 0).
void Actor::PenLineTo(int32_t x, int32_t y)
{
    stPen* p = DrawingPen();
    if (!p) return;
    KrPixelStore& store = canvasResource->Store();
    const int width = store.Width(), height = store.Height();
    KrPaintTarget target;
    // The target works directly on the store's rows, so nothing is copied back. An empty store has
    // no row 0 to pass.
    if (width > 0 && height > 0 && target.InitForMemory(width, height, store.Row(0))) {
        stLineClip clip;
        clip.xmax = width;
        clip.ymax = height;
        drawLine(clip, &target, x, y, p->x, p->y, p->colour, p->colour, p->size);
    }
    // The pen moves even when no line could be drawn.
    p->x = x;
    p->y = y;
    canvasResource->Refresh();
}

void Actor::PutPixel(int32_t x, int32_t y)
{
    stPen* p = DrawingPen();
    if (!p) return;
    KrPixelStore& store = canvasResource->Store();
    const int width = store.Width(), height = store.Height();
    // A centre off the canvas draws nothing, even where a wide brush would overlap the edge.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const stPenColour colour = p->colour;
    // The second lambda writes unchecked and relies on the first to reject brush pixels past the
    // edges, as when x is width - 1.
    stampBrush(
        p->size, x, y, [&](int64_t px, int64_t py) { return px >= 0 && py >= 0 && px < width && py < height; },
        [&](int32_t px, int32_t py) {
            // The four bytes are replaced, not blended, so a fully transparent pen clears pixels.
            uint8_t* pixel = store.Row(py) + size_t(px) * 4;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = colour.alpha;
        });
    canvasResource->Refresh();
}

void Actor::EraseCanvas(int32_t r, int32_t g, int32_t b, double transp)
{
    // Only the canvas check matters here: the pen's own colour, size and position are neither used
    // nor changed.
    if (!DrawingPen()) return;
    const stPenColour c = penColour(r, g, b, transp);
    KrPixelStore& store = canvasResource->Store();
    for (int y = 0; y < store.Height(); ++y) {
        uint8_t* row = store.Row(y);
        for (int x = 0; x < store.Width(); ++x) {
            row[4 * x + 0] = c.blue;
            row[4 * x + 1] = c.green;
            row[4 * x + 2] = c.red;
            row[4 * x + 3] = c.alpha;
        }
    }
    canvasResource->Refresh();
}

void Actor::RestoreCanvas()
{
    if (!DrawingPen()) return;
    canvasResource->Store().Restore();
    canvasResource->Refresh();
}
