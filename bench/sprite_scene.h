// The sprites the drawing benchmarks draw, built in memory from stored
// frame records: a 32 x 32 disc (or one of another size) in four frames,
// with an opaque core, a translucent ring and transparent corners; and
// frames and resources of any size and pixels.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "core/reader_settings.h"
#include "sprite/sprite_frame.h"
#include "sprite/sprite_resource.h"

namespace bench {

const int kSize = 32, kFrames = 4;

// Frame f of the disc of size x size pixels: at size 32, alpha 255 inside
// radius 9, falling to 0 at 15; other sizes in proportion.
inline uint32_t pixelOf(int x, int y, int f, int size = kSize)
{
    const double unit = size / 32.0;
    double d = std::hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / unit;
    uint32_t a = d < 9 ? 255 : d >= 15 ? 0 : uint32_t(255 * (15 - d) / 6);
    if (a == 0) return 0;
    uint32_t r = uint32_t(60 * f + int(4 * x / unit)) & 255, g = uint32_t(200 - int(5 * y / unit)) & 255,
             b = uint32_t(90 + 40 * f) & 255;
    return a << 24 | r << 16 | g << 8 | b;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stored frame of w x h pixels (ARGB from pixel(x, y)): every line's
// opaque and translucent runs as 4-byte segments, the transparent pixels
// left out.
template <class Pixel> std::vector<uint8_t> frameRecordOf(int w, int h, Pixel pixel)
{
    struct Run {
        int y, start, end;
        bool alpha;
    };
    std::vector<Run> runs;
    std::vector<int> perLine(size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            uint32_t a = pixel(x, y) >> 24;
            int end = x;
            while (end + 1 < w && ((pixel(end + 1, y) >> 24) == 255) == (a == 255) &&
                   ((pixel(end + 1, y) >> 24) == 0) == (a == 0))
                ++end;
            if (a != 0) {
                runs.push_back({y, x, end, a != 255});
                ++perLine[size_t(y)];
            }
            x = end + 1;
        }
    std::vector<uint8_t> block;
    for (int y = 0; y < h; ++y) put32(block, uint32_t(perLine[size_t(y)])), put32(block, 0);
    for (const Run& r : runs)
        put32(block, 0), put32(block, uint32_t(r.end) | uint32_t(r.start) << KR_SEGMENT_START_SHIFT |
                                          (r.alpha ? uint32_t(KR_SEGMENT_ALPHA_BIT) : 0u) | 4u << KR_SEGMENT_BPP_SHIFT);
    for (const Run& r : runs)
        for (int x = r.start; x <= r.end; ++x) put32(block, pixel(x, r.y));
    std::vector<uint8_t> rec = {0};
    for (int32_t v : {0, 0, w, h, 0, 0}) put32(rec, uint32_t(v));
    put32(rec, uint32_t(block.size()));
    put32(rec, uint32_t(block.size()));
    rec.insert(rec.end(), block.begin(), block.end());
    return rec;
}

// A sprite resource with one action of the given stored frames.
inline KrSpriteResource* resourceOf(const char* name, const char* action,
                                    const std::vector<std::vector<uint8_t>>& frames)
{
    dataFileMinorVersion = 5;
    KrSpriteResource* res = KrSpriteResource::CreateInMemory(vekString(name));
    KrAction* a = KrAction::CreateInMemory(vekString(action), vekString(), 0, 0, 0, 0, 30);
    for (size_t f = 0; f < frames.size(); ++f) {
        SDL_RWops* rw = SDL_RWFromConstMem(frames[f].data(), int(frames[f].size()));
        KrFrame* frame = new KrFrame;
        if (!frame->Read(rw, false)) std::fprintf(stderr, "frame %zu does not read\n", f), std::exit(1);
        SDL_RWclose(rw);
        a->AddFrame(frame);
    }
    res->AddAction(a);
    return res;
}

// The disc in its four frames, action "run".
inline KrSpriteResource* makeResource(int size = kSize)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.push_back(frameRecordOf(size, size, [f, size](int x, int y) { return pixelOf(x, y, f, size); }));
    return resourceOf("bench", "run", frames);
}

}  // namespace bench
