#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include "sprite/blit.h"
#include "sprite/paint.h"
#include "sprite/rect.h"

namespace {

struct Format {
    const char* name;
    int bpp;
    uint32_t r, g, b;
};

const Format kFormats[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F},    {"555", 16, 0x7C00, 0x03E0, 0x001F},
    {"24rgb", 24, 0xFF0000, 0xFF00, 0xFF},  {"24bgr", 24, 0xFF, 0xFF00, 0xFF0000},
    {"32xrgb", 32, 0xFF0000, 0xFF00, 0xFF}, {"32xbgr", 32, 0xFF, 0xFF00, 0xFF0000},
};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr makeSurface(const Format& f, int w = 11, int h = 1)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bpp, f.r, f.g, f.b, 0), SDL_FreeSurface);
}

KrColorFilter makeFilter(int mb, int mg, int mr, int ab, int ag, int ar, int alpha)
{
    KrColorFilter f;
    f.m[0] = uint8_t(mb);
    f.m[1] = uint8_t(mg);
    f.m[2] = uint8_t(mr);
    f.b[0] = uint8_t(ab);
    f.b[1] = uint8_t(ag);
    f.b[2] = uint8_t(ar);
    f.b[3] = uint8_t(alpha);
    f.UpdateFlags();
    return f;
}

uint32_t readPixel(const uint8_t* p, int bpp)
{
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bpp));
    return v;
}

// The formulas evaluated on one channel, independently of the blitters.
struct Oracle {
    static int filtered(int c, int m, int b, bool colour) { return colour ? b + c * m / 256 : c; }
    static int blend(int x, int d, int w) { return (x * w + d * (255 - w)) >> 8; }
};

// Expected destination pixel for a surface format after one blitter slot.
uint32_t expectedPixel(const SDL_PixelFormat* pf, uint32_t dstPixel, const uint8_t* src, int srcBpp, int slot,
                       const KrColorFilter& cf, bool* untouched)
{
    int c[3], s = 255;
    if (srcBpp == 2) {
        unsigned v = src[0] | (src[1] << 8);
        c[2] = (v >> 11) << 3;
        c[1] = ((v >> 5) & 63) << 2;
        c[0] = (v & 31) << 3;
    } else {
        c[0] = src[0];
        c[1] = src[1];
        c[2] = src[2];
        if (srcBpp == 4) s = src[3];
    }
    const uint32_t masks[3] = {pf->Bmask, pf->Gmask, pf->Rmask};
    const int shifts[3] = {pf->Bshift, pf->Gshift, pf->Rshift};
    const int losses[3] = {pf->Bloss, pf->Gloss, pf->Rloss};
    bool colour = slot & 1, alpha = slot & 2, withAlpha = slot >= 4;
    *untouched = withAlpha && !alpha && srcBpp == 4 && s == 0;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        int d = int((dstPixel & masks[i]) >> shifts[i]) << losses[i];
        int f = Oracle::filtered(c[i], cf.m[i], cf.b[i], colour);
        int v;
        if (!withAlpha)
            v = alpha ? Oracle::blend(f, d, cf.b[3]) : f;
        else if (!alpha)
            v = (srcBpp != 4 || s == 255) ? f : Oracle::blend(f, d, s);
        else
            v = Oracle::blend(f, d, (s * cf.b[3]) >> 8);
        out |= uint32_t((v & 255) >> losses[i]) << shifts[i];
    }
    return out;
}

const int kSlotFilter[8][7] = {
    {255, 255, 255, 0, 0, 0, 255}, {128, 200, 77, 0, 0, 0, 255},  {255, 255, 255, 0, 0, 0, 100},
    {90, 255, 180, 0, 0, 0, 201},  {255, 255, 255, 0, 0, 0, 255}, {128, 200, 77, 0, 0, 0, 255},
    {255, 255, 255, 0, 0, 0, 100}, {90, 255, 180, 0, 0, 0, 201},
};

}  // namespace

// Every slot on every surface layout and source depth against the formulas,
// over random pixels and runs of several lengths, so that runs done several
// pixels at a time end on every remainder (the fast 32-bit copy and the 565
// byte copy are checked separately below, since they keep bits the formulas
// drop).
TEST(Blitters, EverySlotMatchesTheFormulas)
{
    std::mt19937 rng(7);
    const int kWidth = 19;
    for (const Format& f : kFormats) {
        for (int slot = 0; slot < 8; ++slot) {
            for (int srcBpp = 2; srcBpp <= 4; ++srcBpp) {
                SurfacePtr s = makeSurface(f, kWidth);
                KrPaintTarget t(s.get());
                const int* k = kSlotFilter[slot];
                KrColorFilter cf = makeFilter(k[0], k[1], k[2], k[3], k[4], k[5], k[6]);
                KrBlitter bl = t.SelectBlitter(cf, slot >= 4);
                ASSERT_EQ(bl, t.blitters[slot]) << f.name << " slot " << slot;
                bool fastCopy =
                    slot == 0 && ((f.bpp == 32 && f.r == 0xFF0000) || (f.bpp == 16 && f.r == 0xF800 && srcBpp == 2));
                if (fastCopy) continue;
                for (int trial = 0; trial < 20; ++trial) {
                    const int count = 1 + trial % kWidth;
                    uint8_t src[kWidth * 4];
                    for (uint8_t& b : src) b = uint8_t(rng());
                    if (trial % 4 == 0 && srcBpp == 4)
                        for (int i = 0; i < kWidth; i += 3) src[4 * i + 3] = i % 2 ? 255 : 0;
                    const int bpp = s->format->BytesPerPixel;
                    uint8_t* px = static_cast<uint8_t*>(s->pixels);
                    for (int i = 0; i < kWidth * bpp; ++i) px[i] = uint8_t(rng());
                    uint32_t before[kWidth];
                    for (int i = 0; i < kWidth; ++i) before[i] = readPixel(px + i * bpp, bpp);
                    bl(&t, px, src, srcBpp, count, &cf);
                    for (int i = 0; i < kWidth; ++i) {
                        bool untouched;
                        uint32_t want =
                            expectedPixel(s->format, before[i], src + i * srcBpp, srcBpp, slot, cf, &untouched);
                        if (untouched || i >= count) want = before[i];
                        ASSERT_EQ(readPixel(px + i * bpp, bpp), want)
                            << f.name << " slot " << slot << " src " << srcBpp << " px " << i << " of " << count;
                    }
                }
            }
        }
    }
}

TEST(Blitters, NumbersFromTheDesign)
{
    const Format& xrgb = kFormats[4];
    SurfacePtr s = makeSurface(xrgb);
    KrPaintTarget t(s.get());
    uint32_t* px = static_cast<uint32_t*>(s->pixels);
    KrColorFilter id;

    // An opaque segment under alpha 255 and no tint is the identity slot.
    KrColorFilter opaque = makeFilter(255, 255, 255, 0, 0, 0, 255);
    EXPECT_EQ(t.SelectBlitter(opaque, false), t.blitters[0]);

    // Slot 2, a = 128: 255 over 0 gives 127.
    uint8_t white[3] = {255, 255, 255};
    px[0] = 0;
    KrColorFilter a128 = makeFilter(255, 255, 255, 0, 0, 0, 128);
    t.blitters[2](&t, (uint8_t*)px, white, 3, 1, &a128);
    EXPECT_EQ(px[0], 0x007F7F7Fu);

    // Slot 4, source alpha 0: untouched; slot 6 at filter alpha 255: 255 -> 254.
    uint8_t clear[4] = {10, 20, 30, 0};
    px[0] = 0x00FFFFFF;
    t.blitters[4](&t, (uint8_t*)px, clear, 4, 1, &id);
    EXPECT_EQ(px[0], 0x00FFFFFFu);
    t.blitters[6](&t, (uint8_t*)px, clear, 4, 1, &opaque);
    EXPECT_EQ(px[0], 0x00FEFEFEu);

    // 0xFFFF through the fast copy, through slot 4, and on another channel order.
    uint8_t w565[2] = {0xFF, 0xFF};
    t.blitters[0](&t, (uint8_t*)px, w565, 2, 1, &id);
    EXPECT_EQ(px[0], 0x00FBFDFBu);
    t.blitters[4](&t, (uint8_t*)px, w565, 2, 1, &id);
    EXPECT_EQ(px[0], 0x00F8FCF8u);
    SurfacePtr bgr = makeSurface(kFormats[5]);
    KrPaintTarget tb(bgr.get());
    tb.blitters[0](&tb, (uint8_t*)bgr->pixels, w565, 2, 1, &id);
    EXPECT_EQ(*(uint32_t*)bgr->pixels, 0x00F8FCF8u);

    // m = 128 halves 200.
    KrColorFilter half = makeFilter(128, 128, 128, 0, 0, 0, 255);
    uint8_t grey[3] = {200, 200, 200};
    t.blitters[1](&t, (uint8_t*)px, grey, 3, 1, &half);
    EXPECT_EQ(px[0], 0x00646464u);

    // The fast copy keeps the source alpha byte.
    uint8_t bgra[4] = {1, 2, 3, 4};
    t.blitters[0](&t, (uint8_t*)px, bgra, 4, 1, &id);
    EXPECT_EQ(px[0], 0x04030201u);
}

TEST(Blitters, ByteCopyOnlyOnTrue565)
{
    uint8_t v[2] = {0x34, 0x12};
    KrColorFilter id;
    SurfacePtr s565 = makeSurface(kFormats[0]);
    KrPaintTarget t565(s565.get());
    t565.blitters[0](&t565, (uint8_t*)s565->pixels, v, 2, 1, &id);
    EXPECT_EQ(*(uint16_t*)s565->pixels, 0x1234);
    // On 555 the value is converted: r = 2<<3, g = 17<<2, b = 20<<3.
    SurfacePtr s555 = makeSurface(kFormats[1]);
    KrPaintTarget t555(s555.get());
    t555.blitters[0](&t555, (uint8_t*)s555->pixels, v, 2, 1, &id);
    EXPECT_EQ(*(uint16_t*)s555->pixels, (2 << 10) | ((68 >> 3) << 5) | 20);
}

TEST(Blitters, MemoryTargetAlpha)
{
    uint8_t mem[4 * 4] = {10, 20, 30, 77};
    KrPaintTarget t;
    ASSERT_TRUE(t.InitForMemory(4, 1, mem));
    KrColorFilter id;
    uint8_t src[4] = {200, 200, 200, 128};
    t.blitters[4](&t, mem, src, 4, 1, &id);
    EXPECT_EQ(mem[0], 104);
    EXPECT_EQ(mem[1], 109);
    EXPECT_EQ(mem[2], 114);
    EXPECT_EQ(mem[3], 128);
    // Slot 0 copies a 4-byte run as it stands; opaque stores write alpha 255.
    uint8_t run[8] = {1, 2, 3, 4, 5, 6, 7};
    t.blitters[0](&t, mem, run, 4, 2, &id);
    EXPECT_EQ(0, std::memcmp(mem, run, 8));
    uint8_t rgb[3] = {9, 8, 7};
    t.blitters[0](&t, mem, rgb, 3, 1, &id);
    EXPECT_EQ(mem[3], 255);
}

TEST(Blitters, StepCopyAndEmptyTables)
{
    SurfacePtr s = makeSurface(kFormats[4]);
    KrPaintTarget t(s.get());
    uint8_t src[4 * 4] = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0};
    t.stepBlitter(&t, (uint8_t*)s->pixels, src, 4, 2, 2);
    EXPECT_EQ(((uint32_t*)s->pixels)[0], 0x00010101u);
    EXPECT_EQ(((uint32_t*)s->pixels)[1], 0x00030303u);

    // An 8-bit surface has no blitters; a filter without flags selects none.
    SurfacePtr s8(SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 8, 0, 0, 0, 0), SDL_FreeSurface);
    KrPaintTarget t8(s8.get());
    KrColorFilter id;
    EXPECT_EQ(t8.SelectBlitter(id, false), nullptr);
    KrColorFilter none;
    none.identity = 0;
    EXPECT_EQ(t.SelectBlitter(none, true), nullptr);
    // Rebuilt over it, a 32-bit target keeps nothing that would write
    // 4-byte pixels into 1-byte rows.
    t.Reset(s8.get());
    EXPECT_EQ(t.SelectBlitter(id, false), nullptr);
    EXPECT_EQ(t.stepBlitter, nullptr);
    EXPECT_EQ(t.unfilteredRuns, nullptr);
}

// A colour mapped once and put at one pixel reads back as SDL maps it,
// and leaves its neighbours alone, in every format.
TEST(Blitters, AMappedPixelReadsBackInEveryFormat)
{
    for (const Format& f : kFormats) {
        SurfacePtr s = makeSurface(f, 3, 1);
        std::memset(s->pixels, 0, size_t(s->pitch));
        KrPaintTarget t(s.get());
        putMappedPixel(&t, 1, 0, mapSurfaceColour(&t, 0x30, 0x60, 0x90, 255));
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels);
        const int bpp = s->format->BytesPerPixel;
        EXPECT_EQ(readPixel(row + bpp, bpp), SDL_MapRGB(s->format, 0x90, 0x60, 0x30)) << f.name;
        EXPECT_EQ(readPixel(row, bpp), 0u) << f.name;
        EXPECT_EQ(readPixel(row + 2 * bpp, bpp), 0u) << f.name;
    }
}

// The engine's own fill against SDL_FillRect: every width from 1 to 40
// (the vector steps and the tail), at odd places, and cut at the edges.
TEST(Blitters, FillMatchesSdlFillRect)
{
    std::mt19937 rng(7);
    for (const Format& f : kFormats) {
        SurfacePtr ours = makeSurface(f, 45, 6), sdl = makeSurface(f, 45, 6);
        KrPaintTarget t(ours.get());
        const Uint32 mapped = SDL_MapRGB(ours->format, 0x9A, 0x35, 0xC7);
        for (int w = 1; w <= 40; ++w) {
            for (SDL_Surface* s : {ours.get(), sdl.get()})
                for (int i = 0; i < s->pitch * s->h; ++i) static_cast<uint8_t*>(s->pixels)[i] = uint8_t(i * 31);
            const int x = int(rng() % 50) - 5, y = int(rng() % 6) - 2;
            const KrRect r(x, y, x + w - 1, y + 2);
            const bool filled = krFillRect(&t, r, mapped);
            EXPECT_EQ(filled, f.bpp != 24) << f.name;
            if (!filled) break;
            const int x0 = std::max(x, 0), y0 = std::max(y, 0);
            SDL_Rect sr = {Sint16(x0), Sint16(y0), Uint16(std::max(0, r.xmax - x0 + 1)), Uint16(r.ymax - y0 + 1)};
            SDL_FillRect(sdl.get(), &sr, mapped);
            ASSERT_EQ(std::memcmp(ours->pixels, sdl->pixels, size_t(ours->pitch) * ours->h), 0)
                << f.name << " width " << w << " at " << x << "," << y;
        }
    }
}
