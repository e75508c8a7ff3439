// The 32-bit pixels of a canvas: width x height pixels of the bytes blue,
// green, red, alpha, row after row from the top, with the copy a script
// saved, and their drawing at a transform.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>
#include "sprite/color_filter.h"
#include "sprite/fixed.h"
#include "sprite/paint.h"
#include "sprite/rect.h"

enum { KR_PIXELS_HAVE_ALPHA = 1 };

struct KrTextureRecord;

class KrPixelStore {
public:
    KrPixelStore() = default;
    ~KrPixelStore() { ReleaseTexture(); }
    KrPixelStore(const KrPixelStore&) = delete;
    KrPixelStore& operator=(const KrPixelStore&) = delete;

    // Transparent black with alpha, opaque black without. False, leaving an
    // empty store, for a size below 0 or larger than a game block may hold.
    bool Create(int width, int height, bool alpha);
    // Makes every pixel black with the given alpha.
    void Fill(uint8_t alpha);
    // Keeps the pixels the two sizes share and fills the rest with black of
    // alpha 1; a new size below 15 in either direction changes nothing.
    void Resize(int width, int height);
    // Reads the stored form: u32 flags, width, height, packed size, then the
    // packed pixels. False when the record is short, too large, or its
    // pixels do not unpack.
    bool Read(SDL_RWops* rw);

    void CalcBounds(const KrTransform& t, KrRect* bounds) const;
    // At scale 1.0 only: one blitter call per visible row. On an OpenGL
    // target, DrawOpenGL at any scale.
    void Draw(const KrTransform& t, int32_t treeOrder, KrPaintTarget* target, const KrColorFilter& filter,
              const KrRect& clip);
    // Nearest neighbour at any scale, one blitter call per pixel.
    void DrawScaled(const KrTransform& t, KrPaintTarget* target, const KrColorFilter& filter, const KrRect& clip) const;

    // One textured quad at depth treeOrder; the texture is made from the
    // pixels at the first draw and kept until ReleaseTexture.
    void DrawOpenGL(const KrTransform& t, int32_t treeOrder, const KrColorFilter& filter);
    // Drops the texture (after the pixels changed, or with the store).
    void ReleaseTexture();

    // Replaces the saved copy with the current pixels.
    void Backup();
    // Copies the saved pixels back (the pixels keep their address) and
    // frees the copy; a copy of another size than the pixels now have is
    // only freed. False without a copy.
    bool Restore();

    bool HasAlpha() const { return (flags & KR_PIXELS_HAVE_ALPHA) != 0; }
    uint32_t Flags() const { return flags; }
    int Width() const { return width; }
    int Height() const { return height; }
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width) * 4; }
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width) * 4; }
    const std::vector<uint8_t>& SavedPixels() const { return saved; }

    // Whether a store may hold width x height pixels: no size below 0, and
    // no more bytes than the game's largest unpacked block.
    static bool SizeFits(int64_t width, int64_t height);

private:
    // The bounds at t, their part inside clip and the blitter; false when
    // nothing is to be drawn.
    bool PrepareDraw(const KrTransform& t, const KrPaintTarget* target, const KrColorFilter& filter, const KrRect& clip,
                     KrRect* bounds, KrRect* visible, KrBlitter* blit) const;

    uint32_t flags = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> saved;
    int32_t savedWidth = 0, savedHeight = 0;
    KrTextureRecord* texture = nullptr;  // registered while it is set
};
