// Lines and brushes of any coordinates, sizes and clip rectangles on a small
// memory canvas with guard rows above and below: every line ends quickly,
// and nothing is written outside the clips given so far (the guard rows and
// the pixels beyond them keep their bytes). The first two bytes give the canvas
// size (1..32 each); each following run of 18 bytes is one line: four
// 32-bit ends, a size byte and the clip's inset byte.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "runtime/world/canvas_pen.h"
#include "sprite/paint.h"

namespace {

int32_t readI32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int w = 1 + data[0] % 32, h = 1 + data[1] % 32;
    const size_t rowBytes = size_t(w) * 4;
    // One guard row above and one below the canvas.
    std::vector<uint8_t> block(rowBytes * size_t(h + 2), 0xAB);
    uint8_t* pixels = block.data() + rowBytes;
    KrPaintTarget target;
    if (!target.InitForMemory(w, h, pixels)) return 0;
    std::vector<bool> allowed(size_t(w) * size_t(h), false);
    stPenColour colour;
    colour.red = colour.alpha = 0xFF;
    for (size_t at = 2; at + 18 <= size; at += 18) {
        const uint8_t* p = data + at;
        const int inset = p[17] % 4;
        stLineClip clip;
        clip.xmin = clip.ymin = inset;
        clip.xmax = w - inset;
        clip.ymax = h - inset;
        drawLine(clip, &target, readI32(p), readI32(p + 4), readI32(p + 8), readI32(p + 12), colour, colour,
                 int32_t(int8_t(p[16])));
        for (int y = clip.ymin; y < clip.ymax; ++y)
            for (int x = clip.xmin; x < clip.xmax; ++x) allowed[size_t(y) * size_t(w) + size_t(x)] = true;
        for (int y = -1; y <= h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool may = y >= 0 && y < h && allowed[size_t(y) * size_t(w) + size_t(x)];
                const uint8_t* px = pixels + ptrdiff_t(y) * ptrdiff_t(rowBytes) + x * 4;
                if (!may && (px[0] != 0xAB || px[1] != 0xAB || px[2] != 0xAB || px[3] != 0xAB)) std::abort();
            }
    }
    return 0;
}
