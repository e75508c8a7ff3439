/*
 * Keeps a canvas's pixels and draws them in software or hands them to OpenGL. Create, Resize and
 * Read set the size together with the buffer, because Row computes addresses from the width alone.
 * Replacing the pixels drops the texture, so that the next OpenGL draw makes a new one. Software
 * drawing goes through PrepareDraw, which finds the bounds, the visible part and the blitter for
 * both the unscaled and the scaled path.
 */
#include "sprite/pixel_store.h"
#include <algorithm>
#include <cstring>
#include "core/compression.h"
#include "core/le_read.h"
#include "core/reader_settings.h"

namespace {

// Fills count pixels from p with black of the given alpha (bytes 0, 0, 0,
// alpha: blue, green, red, alpha).
void fillPixels(uint8_t* p, size_t count, uint8_t alpha)
{
    if (count == 0) return;
    const uint8_t black[4] = {0, 0, 0, alpha};
    std::memcpy(p, black, 4);
    // Copied from what is already filled, doubling each time.
    for (size_t done = 1; done < count;) {
        // The copy is never longer than what is already filled, so the two ranges do not overlap.
        // For 5 pixels it copies 1, 2 and then 1.
        const size_t n = std::min(done, count - done);
        std::memcpy(p + 4 * done, p, 4 * n);
        done += n;
    }
}

}  // namespace

bool KrPixelStore::SizeFits(int64_t w, int64_t h)
{
    // Dividing the limit avoids the overflow that multiplying w by h could cause. A height of 0
    // passes with any width from 0 up.
    return w >= 0 && h >= 0 && (h == 0 || w <= int64_t(kMaxUnpackedSize) / 4 / h);
}

bool KrPixelStore::Create(int w, int h, bool alpha)
{
    ReleaseTexture();
    // A saved copy belongs to the old canvas and must not be restored into the new one.
    saved.clear();
    if (!SizeFits(w, h)) {
        flags = 0;
        width = height = 0;
        pixels.clear();
        return false;
    }
    flags = alpha ? KR_PIXELS_HAVE_ALPHA : 0;
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h) * 4, 0);
    // The zeros just assigned are already transparent black, so only an opaque store needs
    // filling.
    if (!alpha) fillPixels(pixels.data(), size_t(w) * size_t(h), 255);
    return true;
}

void KrPixelStore::Fill(uint8_t alpha)
{
    fillPixels(pixels.data(), size_t(width) * size_t(height), alpha);
}

void KrPixelStore::Backup()
{
    saved = pixels;
    savedWidth = width;
    savedHeight = height;
}

bool KrPixelStore::Restore()
{
    // A backup of a store without pixels is also empty and counts as no copy.
    if (saved.empty()) return false;
    // Resize keeps the saved copy, so its size can differ from the current one; copying it then
    // could overrun the pixels.
    if (savedWidth == width && savedHeight == height) std::copy(saved.begin(), saved.end(), pixels.begin());
    // Swapping with an empty vector gives the memory back, which clear would not.
    std::vector<uint8_t>().swap(saved);
    ReleaseTexture();
    return true;
}

void KrPixelStore::Resize(int w, int h)
{
    if (w < 15 || h < 15 || !SizeFits(w, h)) return;
    std::vector<uint8_t> resized(size_t(w) * size_t(h) * 4);
    fillPixels(resized.data(), size_t(w) * size_t(h), 1);
    // Going from 100 x 80 to 60 x 120 keeps 60 x 80. Row still uses the old width here, so width
    // and height change only after the copy.
    const int keepW = std::min(w, width), keepH = std::min(h, height);
    for (int y = 0; y < keepH; ++y) std::memcpy(&resized[size_t(y) * size_t(w) * 4], Row(y), size_t(keepW) * 4);
    ReleaseTexture();
    pixels.swap(resized);
    width = w;
    height = h;
}

bool KrPixelStore::Read(SDL_RWops* rw)
{
    uint32_t newFlags, w, h, packedSize;
    if (!readU32(rw, newFlags) || !readU32(rw, w) || !readU32(rw, h) || !readU32(rw, packedSize)) return false;
    // A short header or a side beyond int range fails before Create and leaves the store as it
    // was; later failures leave it with a size of 0 x 0.
    if (w > INT32_MAX || h > INT32_MAX || !Create(0, 0, false) || !SizeFits(w, h)) return false;
    flags = newFlags;
    const uint32_t size = w * h * 4;
    const int64_t left = bytesLeft(rw);
    // The packed size is checked before a buffer of that length is allocated; a negative count of
    // bytes left skips the first test.
    if ((left >= 0 && packedSize > left) || packedSize > kMaxUnpackedSize) return false;
    if (size == 0) {
        width = int(w);
        height = int(h);
        // Nothing to unpack, but the packed bytes are stepped over so that the stream stands after
        // this record.
        return SDL_RWseek(rw, int(packedSize), RW_SEEK_CUR) >= 0;
    }
    if (packedSize == 0) return false;
    // The pixels grow as they unpack: a size that the stored bytes do not
    // back fails before it is taken.
    std::vector<uint8_t> packed(packedSize);
    if (!readBytes(rw, packed.data(), packedSize) ||
        !Compression(gameDataVersion).Unpack(size, true, packedSize, packed.data(), pixels))
        return false;
    // Set only once the pixels are there, so the size never promises rows that failed to unpack.
    width = int(w);
    height = int(h);
    return true;
}

void KrPixelStore::CalcBounds(const KrTransform& t, KrRect* b) const
{
    // 64-bit arithmetic keeps width times scale from overflowing; the 1 taken off makes the edge
    // inclusive.
    int64_t right = ((t.x + int64_t(width) * t.xScale + 64) >> KR_FIXED_SHIFT) - 1;
    int64_t bottom = ((t.y + int64_t(height) * t.yScale + 64) >> KR_FIXED_SHIFT) - 1;
    *b = KrRect(krFixedToPixel(t.x), krFixedToPixel(t.y), int32_t(right), int32_t(bottom));
}

bool KrPixelStore::PrepareDraw(const KrTransform& t, const KrPaintTarget* target, const KrColorFilter& filter,
                               const KrRect& clip, KrRect* bounds, KrRect* visible, KrBlitter* blit) const
{
    if (target->openGL || !target->pixels) return false;
    CalcBounds(t, bounds);
    *visible = *bounds;
    // The clip is the only limit on what gets written, so it must lie within the target.
    intersectRect(*visible, clip);
    *blit = target->SelectBlitter(filter, HasAlpha());
    return !visible->IsEmpty() && *blit;
}

void KrPixelStore::Draw(const KrTransform& t, int32_t treeOrder, KrPaintTarget* target, const KrColorFilter& filter,
                        const KrRect& clip)
{
    if (target->openGL) {
        DrawOpenGL(t, treeOrder, filter);
        return;
    }
    KrRect b, r;
    KrBlitter blit;
    if (!t.IsUnscaled() || !PrepareDraw(t, target, filter, clip, &b, &r, &blit)) return;
    // Source positions count from the unclipped bounds: with bounds from x = -3 and a clip from 0,
    // each row starts at source pixel 3.
    for (int y = r.ymin; y <= r.ymax; ++y)
        blit(target, target->pixels + ptrdiff_t(y) * target->pitch + ptrdiff_t(r.xmin) * target->bytesPerPixel,
             Row(y - b.ymin) + ptrdiff_t(r.xmin - b.xmin) * 4, 4, r.Width(), &filter);
}

void KrPixelStore::DrawScaled(const KrTransform& t, KrPaintTarget* target, const KrColorFilter& filter,
                              const KrRect& clip) const
{
    KrRect b, r;
    KrBlitter blit;
    if (!PrepareDraw(t, target, filter, clip, &b, &r, &blit)) return;
    // The visible part is not empty, so neither divisor is 0. Rounding the step down keeps the
    // last column inside the source: 100 pixels over 250 give 26214, and column 249 reads pixel
    // 99.
    const int64_t xStep = (int64_t(width) << 16) / b.Width();
    const int64_t yStep = (int64_t(height) << 16) / b.Height();
    const int tbpp = target->bytesPerPixel;
    int64_t row = (int64_t(r.ymin) - b.ymin) * yStep;
    for (int y = r.ymin; y <= r.ymax; ++y, row += yStep) {
        const uint8_t* src = Row(int(row >> 16));
        uint8_t* dst = target->pixels + ptrdiff_t(y) * target->pitch + ptrdiff_t(r.xmin) * tbpp;
        // Starting from the full bounds makes a clipped draw pick the same source pixels as an
        // unclipped one.
        int64_t col = (int64_t(r.xmin) - b.xmin) * xStep;
        for (int x = r.xmin; x <= r.xmax; ++x, col += xStep, dst += tbpp)
            blit(target, dst, src + (col >> 16) * 4, 4, 1, &filter);
    }
}
