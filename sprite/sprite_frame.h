// One run-length picture of an animation, with its placement.
//
// The pixel block holds, for h lines: h line headers (u16 segment count,
// u16 0, u32 offset of the line's first segment), the segments (u32 offset
// of the run's pixels, u32 segment word), then the pixel bytes. Offsets are
// from the block's start; the reader writes them and checks the whole block
// once, so drawing and hit tests can trust it.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <memory>
#include "sprite/color_filter.h"
#include "sprite/fixed.h"
#include "sprite/hit_mask.h"
#include "sprite/rect.h"

class KrPaintTarget;
class KrCanvasResource;
struct KrTextureRecord;

enum {
    KR_FRAME_PIXELS_ON_DEMAND = 4,  // flag: pixels are read on first use
    KR_SEGMENT_END_MASK = 0x1FFF,
    KR_SEGMENT_START_SHIFT = 13,
    KR_SEGMENT_ALPHA_BIT = 1 << 26,
    KR_SEGMENT_BPP_SHIFT = 29,
};

class KrFrame {
public:
    KrFrame() = default;
    // A purgeable block remembers where its owner keeps it: frames stay put.
    KrFrame(const KrFrame&) = delete;
    KrFrame& operator=(const KrFrame&) = delete;
    ~KrFrame();

    // How a frame's pixel data was read.
    enum PixelResult { PIXELS_OK, PIXELS_DROPPED, PIXELS_MALFORMED };

    // Reads the frame header and its pixel data. Pixels flagged for
    // on-demand reading are only skipped when the stream is the container
    // itself (pixelsOnDemand); an unpacked record has no place in the game
    // file to read them from later, so they are read now. False when the
    // stream ran short; a pixel block that does not read leaves the frame
    // without pixels (dropped) and the stream after the block.
    bool Read(SDL_RWops* rw, bool pixelsOnDemand);
    PixelResult ReadPixels(SDL_RWops* rw);
    // Reads the pixels from the saved position in the container stream.
    bool LoadPixels();

    void CalcBounds(const KrTransform& t, KrRect* bounds) const;
    // On an OpenGL target: one textured quad at the depth of the image
    // being drawn (krGlDepth).
    void Draw(KrPaintTarget* target, const KrTransform& t, const KrColorFilter& filter, const KrRect& clip);
    // In the frame's object pixels, the image's position being 0.
    bool HitTestPixel(int x, int y);
    // One bit for every pixel a run covers, alpha ignored, made at the first
    // request and kept; the mask records the scale asked for, its bits are
    // always those of the unscaled frame. Null without pixels.
    KrHitMask* CreateCollisionMap(int32_t xScale, int32_t yScale);
    // The unscaled frame's map, the one kept when it is made already.
    KrHitMask* CollisionMap()
    {
        return collisionMap ? collisionMap.get() : CreateCollisionMap(KR_FIXED_ONE, KR_FIXED_ONE);
    }
    // A new canvas "fromSprite" of (width + 2) x (height + 2) transparent
    // pixels with the frame drawn at (1, 1); dx, dy := -offset. Null for a
    // frame too large or too far off its position to copy.
    KrCanvasResource* CreateCanvasResource(int* dx, int* dy);

    // Pixels held now (a purged block counts as none).
    bool HasPixels() const { return block || purgeable; }
    bool IsValid() const { return height > 0; }

    uint8_t flags = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t width = 0, height = 0;
    int32_t deltaX = 0, deltaY = 0;
    int64_t savedPosition = 0;  // of the pixel data in the container; 0 = none

    // Where on-demand pixels are read from: the container's stream.
    static SDL_RWops* (*containerStream)();

private:
    // The pixels for one use, read on demand when flagged and kept from the
    // purge until the use ends; null when there are none.
    class PixelUse {
    public:
        explicit PixelUse(KrFrame* frame);
        ~PixelUse();
        const uint8_t* Pixels() const { return pixels; }

    private:
        KrFrame* frame;
        const uint8_t* pixels = nullptr;
        bool locked = false;
    };
    void DrawOpenGL(const KrTransform& t, const KrColorFilter& filter);
    void DrawUnscaled(KrPaintTarget* target, const uint8_t* p, const KrRect& bounds, const KrRect& clip,
                      const KrColorFilter& filter);
    void DrawScaled(KrPaintTarget* target, const uint8_t* p, const KrRect& bounds, const KrRect& clip,
                    const KrColorFilter& filter);

    // Frames read with their record own plain memory, left uninitialised
    // until filled (a bogus size costs address space only); frames read on
    // demand hold a purgeable block, whose slot the purge clears.
    std::unique_ptr<uint8_t[]> block;
    void* purgeable = nullptr;
    std::unique_ptr<KrHitMask> collisionMap;
    KrTextureRecord* texture = nullptr;  // registered while it is set
};

// Checks a pixel block for a frame of the given size and writes its offsets.
bool krFixPixelBlock(uint8_t* block, size_t size, int32_t width, int32_t height);
