// OpenGL textures of images. A KrTexture is a reference-counted texture
// name; an image keeps a KrTextureRecord (the texture, where the image lies
// in it) in a slot that is entered in the texture registry while it holds a
// record, so that every texture can be released at once when the OpenGL
// context goes (a new mode, a new InitOpenGL). Textures are power-of-two
// sized with a one-pixel border that repeats the image's edge pixels; an
// image too large for the driver is shrunk into the largest texture.
#pragma once
#include <cstdint>
#include "sprite/color_filter.h"
#include "sprite/rect.h"

struct KrTextureRecord;

// Where an image of w x h pixels goes in its texture.
struct KrTextureLayout {
    int width = 0, height = 0;  // of the texture
    bool scaled = false;        // the image is shrunk into it
    float left = 0, top = 0, right = 0, bottom = 0;
    KrRect rect;  // the image's pixels inside the texture
};

class KrTexture {
public:
    // The layout for an image at a largest texture side of maxSize; trim
    // leaves the image's last row and column out of the coordinates.
    static KrTextureLayout Layout(int w, int h, int maxSize, bool trim);
    // The texture's pixels (bytes red, green, blue, alpha) from an image of
    // bytes blue, green, red, alpha; out holds width x height x 4 bytes.
    static void Fill(const uint8_t* bgra, int w, int h, const KrTextureLayout& layout, uint8_t* out);
    // A new texture of the image, held once by the new record; null when
    // OpenGL is not loaded or the pixels cannot be held.
    static KrTextureRecord* Create(const uint8_t* bgra, int w, int h, bool trim);
    // Drops the record's hold on its texture and frees the record.
    static void Release(KrTextureRecord* record);

    // A slot holding a record is registered; ReleaseSlot unregisters it
    // and releases and clears what it holds.
    static void Register(KrTextureRecord** slot);
    static void ReleaseSlot(KrTextureRecord** slot);
    // Every registered slot released: images make their textures again.
    static void FlushAll();
    static int LiveCount() { return liveCount; }
    static int RegisteredCount();

    // The texture state for one quad: filtering, wrapping, and how the
    // colour filter applies (replace, modulate, or blend for an addend).
    static void DrawQuad(const KrTexture* texture, bool linear, const KrColorFilter& filter);

    ~KrTexture();

    int32_t refCount = 0;
    uint32_t name = 0;
    uint8_t scaled = 0;

private:
    KrTexture() = default;
    static int liveCount;
};

struct KrTextureRecord {
    KrTexture* texture = nullptr;
    float left = 0, top = 0, right = 0, bottom = 0;
    KrRect rect;
};

// Binds the record's texture and draws it as one quad over bounds at depth
// z, filtered linearly when linear (or when the texture was shrunk).
void krDrawTextureQuad(const KrTextureRecord* record, const KrRect& bounds, int32_t z, bool linear,
                       const KrColorFilter& filter);
