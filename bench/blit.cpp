// Throughput of each blitter slot on 32- and 16-bit surfaces, in megapixels
// per second, for 4-byte sources (and 2- and 3-byte ones for the copy slot).
#include <SDL.h>
#include <chrono>
#include <cstdio>
#include <vector>
#include "sprite/paint.h"

namespace {

// The target must be at least 512 pixels wide and 256 rows high, since every pass writes that
// whole area through the row pitch.
double megapixelsPerSecond(KrPaintTarget& t, KrBlitter blit, int srcBpp, const KrColorFilter& f)
{
    const int run = 512, rows = 256, reps = 20;
    std::vector<uint8_t> src(size_t(run) * 4);
    // Every fourth byte is shifted by 100 and wraps at 256: byte 3 becomes 111 + 100 = 211, byte 7
    // becomes 359 - 256 = 103.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + (i % 4 == 3 ? 100 : 0));
    // One untimed pass touches the source and target memory first, so first-access costs stay out
    // of the figure.
    for (int y = 0; y < rows; ++y) blit(&t, t.pixels + y * t.pitch, src.data(), srcBpp, run, &f);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r)
        for (int y = 0; y < rows; ++y) blit(&t, t.pixels + y * t.pitch, src.data(), srcBpp, run, &f);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(run) * rows * reps / s / 1e6;
}

// Bit 0 of the slot scales the three colours, bit 1 sets alpha; bit 2 changes nothing here, so
// slot 5 gets the same filter as slot 1.
KrColorFilter filterFor(int slot)
{
    KrColorFilter f;
    if (slot & 1) f.m[0] = f.m[1] = f.m[2] = 180;
    if (slot & 2) f.SetAlpha(150);
    f.UpdateFlags();
    return f;
}

void measure(const char* name, int bpp, uint32_t r, uint32_t g, uint32_t b)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 512, 256, bpp, r, g, b, 0);
    KrPaintTarget t(s);
    std::printf("%-10s", name);
    for (int slot = 0; slot < 8; ++slot)
        std::printf(" slot%d %7.1f", slot, megapixelsPerSecond(t, t.blitters[slot], 4, filterFor(slot)));
    // Narrower sources reuse the same buffer, reading 1,536 or 1,024 of its 2,048 bytes.
    std::printf("   copy from 3-byte %7.1f, from 2-byte %7.1f\n",
                megapixelsPerSecond(t, t.blitters[0], 3, filterFor(0)),
                megapixelsPerSecond(t, t.blitters[0], 2, filterFor(0)));
    SDL_FreeSurface(s);
}

}  // namespace

int main()
{
    std::printf("Mpixel/s per slot, 4-byte sources\n");
    measure("32 xRGB", 32, 0xFF0000, 0xFF00, 0xFF);
    measure("32 xBGR", 32, 0xFF, 0xFF00, 0xFF0000);
    measure("16 565", 16, 0xF800, 0x07E0, 0x001F);
    measure("16 555", 16, 0x7C00, 0x03E0, 0x001F);
    return 0;
}
