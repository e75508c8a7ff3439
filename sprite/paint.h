// A destination for software drawing: the screen surface or an RGBA memory
// block, with the nine blitters chosen once for its pixel format.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <cstring>
#include "sprite/color_filter.h"

class KrPaintTarget;
struct KrRect;

// Converts count source pixels (srcBpp bytes each: 2 RGB565, 3 BGR, 4 BGRA)
// into the target's format at dst, applying the filter.
typedef void (*KrBlitter)(const KrPaintTarget* target, uint8_t* dst, const uint8_t* src, int srcBpp, int count,
                          const KrColorFilter* filter);
// Slot 8: a converted copy of every step-th source pixel.
typedef void (*KrStepBlitter)(const KrPaintTarget* target, uint8_t* dst, const uint8_t* src, int srcBpp, int count,
                              int step);

// A frame's pixel block drawn unscaled under the identity filter, each run
// as blitter 0 or 4 would draw it: the block's top left pixel at the top
// left of bounds, only the pixels inside clip, which lies within bounds.
typedef void (*KrRunDrawer)(const KrPaintTarget* target, const uint8_t* block, const KrRect& bounds,
                            const KrRect& clip);

enum { KR_BLITTER_COUNT = 8 };

class KrPaintTarget {
public:
    KrPaintTarget() = default;
    // Over a surface, which stays the caller's.
    explicit KrPaintTarget(SDL_Surface* surface) { Reset(surface); }
    ~KrPaintTarget() { Release(); }
    KrPaintTarget(const KrPaintTarget&) = delete;
    KrPaintTarget& operator=(const KrPaintTarget&) = delete;

    // Rebuilds the target over a surface (not owned).
    void Reset(SDL_Surface* surface);
    // An RGBA block of width x height 32-bit pixels (bytes B, G, R, A) that
    // stays with its owner; false when the surface cannot be made.
    bool InitForMemory(int width, int height, void* pixels);
    // Copies size, pitch, depth, pixel pointer and channel layout from the surface.
    void ReadPixelFormat();

    // The blitter for a segment with or without its own alpha, under filter;
    // null means draw nothing. Inline: the frame code asks once per run.
    KrBlitter SelectBlitter(const KrColorFilter& f, bool segmentHasAlpha) const
    {
        const int row = segmentHasAlpha ? 4 : 0;
        if (f.identity) return blitters[row];
        if (f.hasAlpha && f.hasColour) return blitters[row + 3];
        if (f.hasAlpha) return blitters[row + 2];
        if (f.hasColour) return blitters[row + 1];
        return nullptr;
    }

    int width = 0, height = 0;
    int pitch = 0;
    int bytesPerPixel = 0;
    uint8_t* pixels = nullptr;
    uint8_t openGL = 0;
    uint8_t redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    uint8_t redLoss = 0, greenLoss = 0, blueLoss = 0;
    uint8_t redByte = 0, greenByte = 0, blueByte = 0;
    KrBlitter blitters[KR_BLITTER_COUNT] = {};
    KrStepBlitter stepBlitter = nullptr;
    KrRunDrawer unfilteredRuns = nullptr;  // null: draw run by run through the blitters
    SDL_Surface* surface = nullptr;
    uint8_t ownsSurface = 0;

private:
    void Release();
};

// The colour (blue, green, red, alpha) in the target's pixel format, for
// putMappedPixel: map once, put many.
uint32_t mapSurfaceColour(const KrPaintTarget* target, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha);

// Stores one pixel of a colour from mapSurfaceColour at (x, y); the caller clips.
inline void putMappedPixel(KrPaintTarget* t, int x, int y, uint32_t mapped)
{
    if (t->openGL || !t->pixels) return;
    uint8_t* p = t->pixels + y * t->pitch + x * t->bytesPerPixel;
    switch (t->bytesPerPixel) {
    case 2: {
        const uint16_t v = static_cast<uint16_t>(mapped);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:  // byte k holds the channel shifted by 8 k
        p[0] = static_cast<uint8_t>(mapped);
        p[1] = static_cast<uint8_t>(mapped >> 8);
        p[2] = static_cast<uint8_t>(mapped >> 16);
        break;
    case 4: std::memcpy(p, &mapped, 4); break;
    }
}
