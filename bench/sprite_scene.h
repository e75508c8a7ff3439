// The sprite the drawing benchmarks draw: a 32 x 32 disc in four frames,
// with an opaque core, a translucent ring and transparent corners, built in
// memory from stored frame records.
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

// Frame f of the disc: alpha 255 inside radius 9, falling to 0 at 15.
inline uint32_t pixelOf(int x, int y, int f)
{
    double d = std::hypot(x - 15.5, y - 15.5);
    uint32_t a = d < 9 ? 255 : d >= 15 ? 0 : uint32_t(255 * (15 - d) / 6);
    if (a == 0) return 0;
    uint32_t r = uint32_t(60 * f + 4 * x) & 255, g = uint32_t(200 - 5 * y) & 255, b = uint32_t(90 + 40 * f) & 255;
    return a << 24 | r << 16 | g << 8 | b;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stored frame: every line's opaque and translucent runs as 4-byte
// segments, the transparent pixels left out.
inline std::vector<uint8_t> frameRecord(int f)
{
    struct Run {
        int y, start, end;
        bool alpha;
    };
    std::vector<Run> runs;
    std::vector<int> perLine(kSize, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize;) {
            uint32_t a = pixelOf(x, y, f) >> 24;
            int end = x;
            while (end + 1 < kSize && ((pixelOf(end + 1, y, f) >> 24) == 255) == (a == 255) &&
                   ((pixelOf(end + 1, y, f) >> 24) == 0) == (a == 0))
                ++end;
            if (a != 0) {
                runs.push_back({y, x, end, a != 255});
                ++perLine[size_t(y)];
            }
            x = end + 1;
        }
    std::vector<uint8_t> block;
    for (int y = 0; y < kSize; ++y) put32(block, uint32_t(perLine[size_t(y)])), put32(block, 0);
    for (const Run& r : runs)
        put32(block, 0), put32(block, uint32_t(r.end) | uint32_t(r.start) << KR_SEGMENT_START_SHIFT |
                                          (r.alpha ? uint32_t(KR_SEGMENT_ALPHA_BIT) : 0u) | 4u << KR_SEGMENT_BPP_SHIFT);
    for (const Run& r : runs)
        for (int x = r.start; x <= r.end; ++x) put32(block, pixelOf(x, r.y, f));
    std::vector<uint8_t> rec = {0};
    for (int32_t v : {0, 0, kSize, kSize, 0, 0}) put32(rec, uint32_t(v));
    put32(rec, uint32_t(block.size()));
    put32(rec, uint32_t(block.size()));
    rec.insert(rec.end(), block.begin(), block.end());
    return rec;
}

inline KrSpriteResource* makeResource()
{
    dataFileMinorVersion = 5;
    KrSpriteResource* res = KrSpriteResource::CreateInMemory(vekString("bench"));
    KrAction* a = KrAction::CreateInMemory(vekString("run"), vekString(), 0, 0, 0, 0, 30);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> rec = frameRecord(f);
        SDL_RWops* rw = SDL_RWFromConstMem(rec.data(), int(rec.size()));
        KrFrame* frame = new KrFrame;
        if (!frame->Read(rw, false)) std::fprintf(stderr, "frame %d does not read\n", f), std::exit(1);
        SDL_RWclose(rw);
        a->AddFrame(frame);
    }
    res->AddAction(a);
    return res;
}

} // namespace bench
