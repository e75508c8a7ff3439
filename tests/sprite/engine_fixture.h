// An engine on a memory surface, with the display calls recorded, and a
// solid test image.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstring>
#include <memory>
#include <vector>
#include "sprite/engine.h"
#include "sprite/image.h"

// The log is static because the engine takes plain functions for its display calls, which carry no
// object. It therefore outlives a single test, and Make clears it for each new engine.
struct DisplayLog {
    static std::vector<std::vector<SDL_Rect>> updates;
    static int flips;
    // Copies the rectangles, so an entry stays valid after the caller reuses its array. Each call
    // adds one entry, even when n is 0.
    static void Update(SDL_Surface*, int n, SDL_Rect* r) { updates.emplace_back(r, r + n); }
    static int Flip(SDL_Surface*)
    {
        ++flips;
        return 0;
    }
    static void Reset()
    {
        updates.clear();
        flips = 0;
    }
};

// A w x h block of one BGRA colour at the node's position.
class SolidImage : public KrImage {
public:
    SolidImage(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) : w(w), h(h), pixel{b, g, r, a} {}
    void CalcTransform() override
    {
        KrImNode::CalcTransform();
        // The bounds are inclusive: a width of 4 at x 2 gives 2 to 5, hence the - 1.
        int x = krFixedToPixel(composite.x), y = krFixedToPixel(composite.y);
        bounds = KrRect(x, y, x + w - 1, y + h - 1);
    }
    void Draw(KrPaintTarget* t, const KrRect& clip) override
    {
        KrRect r = bounds;
        intersectRect(r, clip);
        KrBlitter blit = t->SelectBlitter(compositeColor, pixel[3] != 255);
        // Leaves before draws is raised, so draws counts only calls that reached the blitter.
        if (r.IsEmpty() || !blit) return;
        // One row of repeated pixels serves as the source for every row, since the block has a
        // single colour.
        std::vector<uint8_t> run(size_t(r.Width()) * 4);
        for (size_t i = 0; i < run.size(); ++i) run[i] = pixel[i % 4];
        for (int y = r.ymin; y <= r.ymax; ++y)
            blit(t, t->pixels + y * t->pitch + r.xmin * t->bytesPerPixel, run.data(), 4, r.Width(), &compositeColor);
        ++draws;
    }
    void QueryBoundingBox(KrRect* box) override { *box = bounds; }
    KrResource* Resource() override { return nullptr; }
    bool HitTest(int x, int y, int, KrImageList* results) override
    {
        if (!hitTestable || !IsVisibleInTree() || !bounds.HasInside(x, y)) return false;
        if (results) results->PushBack(this);
        return true;
    }
    int w, h;
    uint8_t pixel[4];
    int draws = 0;
};

// A filter that halves the alpha.
inline KrColorFilter halfAlpha()
{
    KrColorFilter f;
    f.b[3] = 128;
    // The flags are refreshed after the direct write to b, which by itself changes nothing but the
    // number.
    f.UpdateFlags();
    return f;
}

// The images a query listed, in order.
inline std::vector<KrImage*> listed(const KrImageList& list)
{
    return std::vector<KrImage*>(list.Items(), list.Items() + list.Count());
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { Make(64, 48, 32, 0xFF0000, 0xFF00, 0xFF); }
    void Make(int w, int h, int bpp, uint32_t r, uint32_t g, uint32_t b)
    {
        // The old engine goes before the surface it was built on. The recorders are set before any
        // Draw, so no frame reaches the real display.
        engine.reset();
        surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, r, g, b, 0));
        engine.reset(new KrSpriteEngine(surface.get()));
        engine->display.updateRects = DisplayLog::Update;
        engine->display.flip = DisplayLog::Flip;
        DisplayLog::Reset();
    }
    void TearDown() override { engine.reset(); }
    uint32_t Pixel(int x, int y) const
    {
        uint32_t v = 0;
        const uint8_t* p =
            static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
        // Copies only the pixel's own bytes, so the upper bytes of v stay 0 at 16 bits; the value
        // reads correctly on a little-endian machine.
        std::memcpy(&v, p, surface->format->BytesPerPixel);
        return v;
    }
    // The colour bits of a 32-bit pixel (the fast copy keeps the source alpha byte).
    uint32_t Rgb(int x, int y) const { return Pixel(x, y) & 0xFFFFFF; }
    KrNodeTree* Tree() { return engine->Tree(); }

    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, SDL_FreeSurface};
    std::unique_ptr<KrSpriteEngine> engine;
};
