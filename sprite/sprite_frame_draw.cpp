// Drawing a frame's runs through the paint target's blitters, at scale 1.0
// run by run, otherwise pixel by pixel with nearest-neighbour sampling.
#include "sprite/sprite_frame.h"
#include <algorithm>
#include "sprite/paint.h"
#include "sprite/pixel_block.h"

namespace {

// The blitter for each run, chosen again only when the run's alpha bit changes.
class BlitterChoice {
public:
    // Keeps a reference to the filter, so a choice must not outlive the draw call it was made for.
    BlitterChoice(const KrPaintTarget* t, const KrColorFilter& f) : target(t), filter(f) {}
    KrBlitter For(bool alpha)
    {
        // A null blitter is a valid answer and is kept too, which is why a separate flag marks the
        // first choice.
        if (alpha != lastAlpha || !chosen) {
            blitter = target->SelectBlitter(filter, alpha);
            lastAlpha = alpha;
            chosen = true;
        }
        return blitter;
    }

private:
    const KrPaintTarget* target;
    const KrColorFilter& filter;
    KrBlitter blitter = nullptr;
    bool lastAlpha = false;
    bool chosen = false;
};

}  // namespace

void KrFrame::Draw(KrPaintTarget* target, const KrTransform& t, const KrColorFilter& filter, const KrRect& clip)
{
    if (target->openGL) {
        DrawOpenGL(t, filter);
        return;
    }
    if (!target->pixels) return;
    // Must live until the drawing below returns, since it keeps the pixels from being purged while
    // p is in use.
    PixelUse use(this);
    const uint8_t* p = use.Pixels();
    if (!p) return;
    KrRect bounds;
    CalcBounds(t, &bounds);
    if (t.IsUnscaled())
        DrawUnscaled(target, p, bounds, clip, filter);
    else
        DrawScaled(target, p, bounds, clip, filter);
}

void KrFrame::DrawUnscaled(KrPaintTarget* target, const uint8_t* p, const KrRect& b, const KrRect& clip,
                           const KrColorFilter& filter)
{
    KrRect r = b;
    intersectRect(r, clip);
    if (r.IsEmpty()) return;
    if (filter.identity && target->unfilteredRuns) {
        target->unfilteredRuns(target, p, b, r);
        return;
    }
    // The clip's edges in frame columns, to compare with the runs directly.
    const int left = r.xmin - b.xmin, right = r.xmax - b.xmin;
    const int tbpp = target->bytesPerPixel;
    BlitterChoice choice(target, filter);
    for (int y = r.ymin; y <= r.ymax; ++y) {
        uint8_t* row = target->pixels + ptrdiff_t(y) * target->pitch;
        int count;
        const uint8_t* seg = krLineSegments(p, y - b.ymin, &count);
        for (int s = 0; s < count; ++s, seg += 8) {
            KrSegment sg(p, seg);
            if (sg.end < left) continue;
            if (sg.start > right) break;
            // With the frame at x 100, a run from 5 to 20 and a clip starting at 110, from is 10.
            // Then 11 pixels go to column 110 on, and the first 5 source pixels are skipped.
            int from = std::max(sg.start, left), to = std::min(sg.end, right);
            KrBlitter blit = choice.For(sg.alpha);
            if (!blit) continue;
            blit(target, row + ptrdiff_t(b.xmin + from) * tbpp, sg.pixels + (from - sg.start) * sg.bpp, sg.bpp,
                 to - from + 1, &filter);
        }
    }
}

void KrFrame::DrawScaled(KrPaintTarget* target, const uint8_t* p, const KrRect& b, const KrRect& clip,
                         const KrColorFilter& filter)
{
    KrRect r = b;
    intersectRect(r, clip);
    if (r.IsEmpty()) return;
    // Source pixels per target pixel, in 16.16 fixed point: width 10 over 20 columns gives 32768,
    // one half, so each source column is shown twice. The empty test above must come first, as it
    // keeps a frame scaled down to nothing from dividing by 0.
    const int64_t xStep = (int64_t(width) << 16) / b.Width();
    const int64_t yStep = (int64_t(height) << 16) / b.Height();
    const int tbpp = target->bytesPerPixel;
    BlitterChoice choice(target, filter);
    for (int y = r.ymin; y <= r.ymax; ++y) {
        int64_t line = ((int64_t(y) - b.ymin) * yStep) >> 16;
        if (line >= height) break;
        uint8_t* row = target->pixels + ptrdiff_t(y) * target->pitch;
        int count;
        const uint8_t* seg = krLineSegments(p, int(line), &count);
        // Columns left of the clip draw nothing; start at the clip's edge.
        int64_t col = r.xmin;
        // Counted from the frame's left edge and not the clip's, so a partial redraw samples the
        // same source columns as a full one.
        int64_t c = (col - b.xmin) * xStep;
        for (int s = 0; s < count && col <= r.xmax; ++s, seg += 8) {
            KrSegment sg(p, seg);
            // Passes the gap before the run without drawing. When scaled down, samples can step
            // over a whole run: at a step of 3 they hit 0, 3 and 6, and a run from 1 to 2 draws
            // nothing.
            while ((c >> 16) < sg.start && col <= r.xmax) {
                ++col;
                c += xStep;
            }
            KrBlitter blit = choice.For(sg.alpha);
            // Columns advance even without a blitter, so later runs still land in their places.
            for (; (c >> 16) <= sg.end && col <= r.xmax; ++col, c += xStep) {
                if (blit)
                    blit(target, row + ptrdiff_t(col) * tbpp, sg.pixels + ((c >> 16) - sg.start) * sg.bpp, sg.bpp, 1,
                         &filter);
            }
        }
    }
}
