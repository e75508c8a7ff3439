// The OpenGL drawing of images: sprite frames and canvas pixels as textured
// quads, boxes as lines and quads in their colour.
#include <algorithm>
#include <vector>
#include "sprite/box_resource.h"
#include "sprite/sprite_frame.h"
#include "sprite/opengl/funcs.h"
#include "sprite/opengl/texture.h"
#include "sprite/opengl/walk.h"
#include "sprite/pixel_block.h"
#include "sprite/pixel_store.h"

namespace {

// Widens one stored pixel (2 bytes RGB565, 3 BGR, 4 BGRA) to BGRA.
void widen(const uint8_t* src, int bpp, bool alpha, uint8_t* out)
{
    // The channels move to the top of their bytes and the low bits stay 0: 0xF800 gives red 248,
    // and 0xFFFF gives 248, 252, 248 rather than full white.
    if (bpp == 2) {
        const unsigned v = unsigned(src[0]) | unsigned(src[1]) << 8;
        out[0] = uint8_t((v & 31) << 3);
        out[1] = uint8_t(((v >> 5) & 63) << 2);
        out[2] = uint8_t((v >> 11) << 3);
        out[3] = 255;
        return;
    }
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = bpp == 4 && alpha ? src[3] : 255;
}

// The filter applied to one colour channel: b + c x m / 256, at most 255.
float filtered(const KrColorFilter& f, int channel, uint8_t c)
{
    // With b 0 and m 128, a channel of 200 becomes 100, or about 0.39; m 256 leaves it unchanged.
    return float(std::min(255, f.b[channel] + c * f.m[channel] / 256)) / 255.0f;
}

}  // namespace

// The texture is built at the first draw and kept for later ones. If that fails the member stays
// null and the next draw tries again. The depth comes from krGlDepth, which the tree walk sets
// just before drawing an image.
void KrFrame::DrawOpenGL(const KrTransform& t, const KrColorFilter& filter)
{
    if (!texture) {
        if (width <= 0 || height <= 0 || !krGlLoaded()) return;
        // p comes from this object, which stays in scope until the picture is filled and uploaded.
        PixelUse use(this);
        const uint8_t* p = use.Pixels();
        if (!p) return;
        // The runs of the block as a picture; pixels between runs stay clear.
        std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4, 0);
        for (int y = 0; y < height; ++y) {
            int count;
            const uint8_t* seg = krLineSegments(p, y, &count);
            uint8_t* row = &picture[size_t(y) * size_t(width) * 4];
            for (int s = 0; s < count; ++s, seg += 8) {
                const KrSegment sg(p, seg);
                // end is inclusive: a run from 3 to 5 at 2 bytes per pixel reads offsets 0, 2 and
                // 4 and writes bytes 12 to 23 of the row.
                for (int x = sg.start; x <= sg.end; ++x)
                    widen(sg.pixels + size_t(x - sg.start) * size_t(sg.bpp), sg.bpp, sg.alpha, row + size_t(x) * 4);
            }
        }
        texture = KrTexture::Create(picture.data(), width, height, false);
        if (!texture) return;
        KrTexture::Register(&texture);
    }
    KrRect bounds;
    CalcBounds(t, &bounds);
    krDrawTextureQuad(texture, bounds, krGlDepth, !t.IsUnscaled(), filter);
}

void KrPixelStore::DrawOpenGL(const KrTransform& t, int32_t treeOrder, const KrColorFilter& filter)
{
    if (!texture) {
        if (width <= 0 || height <= 0) return;
        // Create receives no row stride, so the rows must follow one another from Row(0). While
        // the texture exists, the pixels are not read again here.
        texture = KrTexture::Create(Row(0), width, height, false);
        if (!texture) return;
        KrTexture::Register(&texture);
    }
    KrRect bounds;
    CalcBounds(t, &bounds);
    krDrawTextureQuad(texture, bounds, treeOrder, !t.IsUnscaled(), filter);
}

void KrPixelStore::ReleaseTexture()
{
    if (texture) KrTexture::ReleaseSlot(&texture);
}

void KrBoxResource::DrawOpenGL(const KrTransform& t, const KrColorFilter& f, int32_t z) const
{
    if (!krGlLoaded()) return;
    KrRect b;
    CalcBounds(t, &b);
    if (b.IsEmpty()) return;
    // Texturing stays enabled from InitOpenGL, so the last image's texture must be unbound or it
    // would colour the box.
    krGl.BindTexture(GL_TEXTURE_2D, 0);
    // The box's own alpha is scaled by the filter's in whole numbers: 128 and 128 give 64, about
    // 0.25.
    const float alpha = float((colour >> 24) * f.Alpha() / 255) / 255.0f;
    krGl.Color4f(filtered(f, KR_RED, uint8_t(colour >> 16)), filtered(f, KR_GREEN, uint8_t(colour >> 8)),
                 filtered(f, KR_BLUE, uint8_t(colour)), alpha);
    const GLint depth = z;
    if (kind == KR_BOX_FILLED) {
        krGl.Begin(GL_QUADS);
        krGl.Vertex3i(b.xmin, b.ymin, depth);
        // Bounds are inclusive while a quad ends at its edge, so a box from 10 to 19 needs its
        // right side at 20 to cover ten pixels.
        krGl.Vertex3i(b.xmax + 1, b.ymin, depth);
        krGl.Vertex3i(b.xmax + 1, b.ymax + 1, depth);
        krGl.Vertex3i(b.xmin, b.ymax + 1, depth);
    } else if (kind == KR_BOX_CROSS) {
        const int u = (b.xmin + b.xmax) / 2, v = (b.ymin + b.ymax) / 2;
        krGl.Begin(GL_LINES);
        krGl.Vertex3i(b.xmin, v, depth);
        // OpenGL leaves out the last pixel of an open line, so the end lies one past xmax.
        krGl.Vertex3i(b.xmax + 1, v, depth);
        krGl.Vertex3i(u, b.ymin, depth);
        krGl.Vertex3i(u, b.ymax + 1, depth);
    } else {
        krGl.Begin(GL_LINE_LOOP);
        krGl.Vertex3i(b.xmin, b.ymin, depth);
        // The closed outline runs through the border pixels themselves and takes no extra one.
        krGl.Vertex3i(b.xmax, b.ymin, depth);
        krGl.Vertex3i(b.xmax, b.ymax, depth);
        krGl.Vertex3i(b.xmin, b.ymax, depth);
    }
    krGl.End();
}
