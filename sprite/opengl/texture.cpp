/*
 * Turns BGRA images into OpenGL textures and draws them as quads. Layout picks the texture size
 * and coordinates, Fill writes a converted copy into a temporary buffer, and Create uploads it and
 * returns a record holding the first reference. The live texture count and a registry of slot
 * addresses are shared by the whole program; FlushAll finds the records to release through the
 * registry. Create does not register its record: that is a separate call, made with the address of
 * the slot that keeps it.
 */
#include "sprite/opengl/texture.h"
#include <memory>
#include <new>
#include <vector>
#include "core/containers.h"
#include "sprite/opengl/funcs.h"

#ifndef GL_CLAMP_TO_EDGE
// Headers that stop at OpenGL 1.1 lack this constant, which came with 1.2.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

// Raised in Create and lowered in the destructor, so it counts texture objects, not records or
// slots.
int KrTexture::liveCount = 0;

namespace {

// Used as a set: the char value is filler that nothing here reads. The key is the slot's address,
// so a slot must not move while it is registered.
typedef GlMap<KrTextureRecord**, char, GlPointerHash<KrTextureRecord**>> Registry;

// Made on first use and never destroyed, so that neither the order of
// static construction nor that of destruction at exit matters.
Registry& registry()
{
    static Registry* slots = new Registry(64);
    return *slots;
}

// The smallest power-of-two fraction of max (at least 2) that holds n.
int sideFor(int n, int max)
{
    // With max 2048 and n 102 the side halves down to 128 and stops, because 64 would not hold
    // 102. An n above max still gives max, which is why Layout tests for that case first.
    int side = max;
    while (side / 2 >= n && side / 2 >= 2) side /= 2;
    return side;
}

// Swaps red and blue. The two pixels must not be the same memory, since out[0] is written before
// bgra[0] is read.
void copyAsRgba(uint8_t* out, const uint8_t* bgra)
{
    out[0] = bgra[2];
    out[1] = bgra[1];
    out[2] = bgra[0];
    out[3] = bgra[3];
}

}  // namespace

KrTextureLayout KrTexture::Layout(int w, int h, int maxSize, bool trim)
{
    KrTextureLayout l;
    // The 2 is the border, one pixel at each side; adding it in 64 bits avoids overflow for sizes
    // near the int limit. One side that is too large scales both.
    if (int64_t(w) + 2 > maxSize || int64_t(h) + 2 > maxSize) {
        l.width = l.height = maxSize;
        l.scaled = true;
        // A shrunk image fills the whole texture without a border, so the coordinates run from 0
        // to 1; left and top keep their zero defaults.
        l.right = l.bottom = 1;
        l.rect = KrRect(0, 0, maxSize - 1, maxSize - 1);
        return l;
    }
    l.width = sideFor(w + 2, maxSize);
    l.height = sideFor(h + 2, maxSize);
    const int t = trim ? 2 : 0;
    // Coordinates begin just inside the border. Untrimmed, an image 100 pixels wide lies in a
    // texture 128 wide from 1/128 to 101/128.
    l.left = 1.0f / float(l.width);
    l.top = 1.0f / float(l.height);
    l.right = float(w - t + 1) / float(l.width);
    l.bottom = float(h - t + 1) / float(l.height);
    l.rect = KrRect(1, 1, w - t, h - t);
    return l;
}

void KrTexture::Fill(const uint8_t* bgra, int w, int h, const KrTextureLayout& l, uint8_t* out)
{
    const size_t pitch = size_t(l.width) * 4;
    if (l.scaled) {
        // Source pixels per texture pixel in 16.16 fixed point, rounded to nearest: 3000 pixels
        // into 2048 give 96000, about 1.46.
        const int64_t xStep = ((int64_t(w) << 16) + l.width / 2) / l.width;
        const int64_t yStep = ((int64_t(h) << 16) + l.height / 2) / l.height;
        int64_t sy = 0;
        for (int y = 0; y < l.height; ++y, sy += yStep) {
            // A step that was rounded up can run past the last source row by the end, hence the
            // limit; the columns below are limited likewise.
            const uint8_t* row = bgra + size_t(std::min<int64_t>(sy >> 16, h - 1)) * size_t(w) * 4;
            int64_t sx = 0;
            for (int x = 0; x < l.width; ++x, sx += xStep)
                copyAsRgba(out + size_t(y) * pitch + size_t(x) * 4,
                           row + size_t(std::min<int64_t>(sx >> 16, w - 1)) * 4);
        }
        return;
    }
    // Clears what the image and its border do not reach: at width 100 in 128, columns 102 to 127
    // stay zero.
    std::fill(out, out + pitch * size_t(l.height), uint8_t(0));
    if (w <= 0 || h <= 0) return;
    // Texture row y + 1 holds image row y; the rows above and below repeat
    // the first and last, each row's ends repeat its first and last pixels.
    for (int y = -1; y <= h; ++y) {
        // Clamping makes y = -1 read row 0 and y = h read row h - 1, which yields the two border
        // rows.
        const uint8_t* src = bgra + size_t(std::clamp(y, 0, h - 1)) * size_t(w) * 4;
        uint8_t* dst = out + size_t(y + 1) * pitch;
        copyAsRgba(dst, src);
        for (int x = 0; x < w; ++x) copyAsRgba(dst + size_t(x + 1) * 4, src + size_t(x) * 4);
        copyAsRgba(dst + size_t(w + 1) * 4, src + size_t(w - 1) * 4);
    }
}

KrTextureRecord* KrTexture::Create(const uint8_t* bgra, int w, int h, bool trim)
{
    // Layout and Fill rely on this check: the scaled path of Fill would index row or column -1 for
    // an empty image.
    if (!krGlLoaded() || w <= 0 || h <= 0) return nullptr;
    GLint max = 0;
    krGl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    if (max < 2) return nullptr;
    const KrTextureLayout l = Layout(w, h, max, trim);
    // A failed allocation gives null instead of an exception, and at this point there is no
    // texture or count to undo.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(l.width) * size_t(l.height) * 4]);
    if (!buffer) return nullptr;
    Fill(bgra, w, h, l, buffer.get());

    KrTexture* texture = new KrTexture;
    ++liveCount;
    texture->scaled = l.scaled ? 1 : 0;
    GLuint name = 0;
    krGl.GenTextures(1, &name);
    texture->name = name;
    // The upload goes to the bound texture, and this binding is still in place when Create
    // returns.
    krGl.BindTexture(GL_TEXTURE_2D, name);
    // Rows in the buffer follow each other without padding.
    krGl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    krGl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.get());

    KrTextureRecord* record = new KrTextureRecord;
    record->texture = texture;
    texture->refCount = 1;
    record->left = l.left;
    record->top = l.top;
    record->right = l.right;
    record->bottom = l.bottom;
    record->rect = l.rect;
    return record;
}

KrTexture::~KrTexture()
{
    // The entry point may be null when OpenGL is not loaded; the count must still go down.
    if (krGl.DeleteTextures) {
        GLuint n = name;
        krGl.DeleteTextures(1, &n);
    }
    --liveCount;
}

void KrTexture::Release(KrTextureRecord* record)
{
    if (!record) return;
    // The texture goes with its last record, while the record itself is freed in either case.
    if (record->texture && --record->texture->refCount == 0) delete record->texture;
    delete record;
}

void KrTexture::Register(KrTextureRecord** slot)
{
    registry().Add(slot, 1);
}

void KrTexture::ReleaseSlot(KrTextureRecord** slot)
{
    registry().Remove(slot);
    // Clearing the slot afterwards lets its owner see that there is no texture, and keeps the
    // freed record from being released twice.
    Release(*slot);
    *slot = nullptr;
}

int KrTexture::RegisteredCount()
{
    return int(registry().Count());
}

void KrTexture::FlushAll()
{
    // Releasing changes the registry: take the slots first.
    std::vector<KrTextureRecord**> slots;
    // Names are deleted in the current context, so this has to run while the context that made
    // them is still current.
    for (GlMapCursor<KrTextureRecord**, char, GlPointerHash<KrTextureRecord**>> c(registry()); !c.Done(); c.Next())
        slots.push_back(c.Key());
    for (KrTextureRecord** slot : slots) ReleaseSlot(slot);
}

void KrTexture::DrawQuad(const KrTexture* texture, bool linear, const KrColorFilter& f)
{
    // These calls act on the bound texture, so the caller must bind it first. The minifying filter
    // has to be set because its OpenGL default expects mipmaps, and Create uploads only level 0.
    const GLint filtering = linear || texture->scaled ? GL_LINEAR : GL_NEAREST;
    krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filtering);
    krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtering);
    krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A driver older than OpenGL 1.2 rejects clamping to the edge; plain clamping then takes its
    // place.
    if (krGl.GetError() != GL_NO_ERROR) {
        krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        krGl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    const GLfloat black[4] = {0, 0, 0, 1};
    krGl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, black);
    if (f.identity) {
        krGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        krGl.Color4f(1, 1, 1, 1);
        return;
    }
    auto c = [](int v) { return GLfloat(v) / 255.0f; };
    // With no addend the texture only needs scaling, which modulate does by multiplying it with
    // the current colour.
    if (f.b[KR_RED] == 0 && f.b[KR_GREEN] == 0 && f.b[KR_BLUE] == 0) {
        krGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        krGl.Color4f(c(f.m[KR_RED]), c(f.m[KR_GREEN]), c(f.m[KR_BLUE]), c(f.b[KR_ALPHA]));
        return;
    }
    // b + texture x m: the blend mode mixes the colour and the environment
    // colour by the texture.
    krGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    krGl.Color4f(c(f.b[KR_RED]), c(f.b[KR_GREEN]), c(f.b[KR_BLUE]), c(f.b[KR_ALPHA]));
    // Blend gives colour x (1 - t) + environment x t. With colour b and environment m + b this
    // comes to b + m x t: for b = 55, m = 200 and t = 0.5, 27.5 + 127.5 = 155, the same as 55 +
    // 100.
    const GLfloat sum[4] = {c(f.m[KR_RED] + f.b[KR_RED]), c(f.m[KR_GREEN] + f.b[KR_GREEN]),
                            c(f.m[KR_BLUE] + f.b[KR_BLUE]), 1};
    krGl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, sum);
}

void krDrawTextureQuad(const KrTextureRecord* r, const KrRect& b, int32_t z, bool linear, const KrColorFilter& filter)
{
    krGl.BindTexture(GL_TEXTURE_2D, r->texture->name);
    KrTexture::DrawQuad(r->texture, linear, filter);
    // Bounds are inclusive, so the far edges lie one further: 10 to 19 becomes 10 to 20, ten
    // pixels wide.
    const GLfloat x0 = GLfloat(b.xmin), y0 = GLfloat(b.ymin), x1 = GLfloat(b.xmax + 1), y1 = GLfloat(b.ymax + 1);
    const GLfloat depth = GLfloat(z);
    krGl.Begin(GL_QUADS);
    krGl.TexCoord2f(r->left, r->top);
    krGl.Vertex3f(x0, y0, depth);
    krGl.TexCoord2f(r->right, r->top);
    krGl.Vertex3f(x1, y0, depth);
    krGl.TexCoord2f(r->right, r->bottom);
    krGl.Vertex3f(x1, y1, depth);
    krGl.TexCoord2f(r->left, r->bottom);
    krGl.Vertex3f(x0, y1, depth);
    krGl.End();
}
