// The world's per-frame steps. The path step: 1,000 actors on paths, each
// frame a position (x and y) and an angle per actor and a step along its
// path, wrapping at the end, as the frame update asks of them. Three cases:
// stored paths of a few keys shared by many actors; one MoveTo path of
// 1,000 keys per actor; and the building of such a path from its route.
// The tile draw: a 200 x 200 tile set of 16 x 16 opaque tiles under one node
// that the view scrolls over a 640 x 480 screen, each frame walked and drawn
// whole; beside it one opaque sprite of 800 x 600 pixels scrolled alike, the
// same screen area drawn from one frame.
// Medians of repeated runs, since the machine may be shared.
#include "bench/sprite_scene.h"
#include "bench/timing.h"
#include "runtime/path.h"
#include "runtime/path_route.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::microsSince;

PathResult randomRoute(int points, int frames, std::mt19937& rng)
{
    std::uniform_int_distribution<int> step(-60, 60);
    PathResult route;
    route.frames = frames;
    int x = 0, y = 0;
    for (int i = 0; i < points; ++i) {
        route.keys.push_back({x, y});
        x += step(rng);
        y += step(rng);
    }
    return route;
}

struct Mover {
    const Path* path;
    int position;
};

// Median time of one frame of the path step over the movers.
double pathStep(std::vector<Mover>& movers, int frames, long& sink)
{
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        Clock::time_point start = Clock::now();
        for (Mover& m : movers) {
            sink += m.path->GetX(m.position) + m.path->GetY(m.position);
            sink += long(m.path->GetAngle(m.position));
            if (++m.position > m.path->GetLastFrame()) m.position = 0;
        }
        times.push_back(microsSince(start));
    }
    return median(times);
}

const int kScreenW = 640, kScreenH = 480, kTile = 16, kTiles = 200;

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

// Median time of a frame that scrolls the node by (3, 2) pixels, staying
// over the screen within a span of (spanX, spanY), then walks and draws.
double scrolledFrames(KrSpriteEngine& engine, KrImNode* scrolled, int spanX, int spanY, int frames)
{
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        scrolled->SetPos(-(3 * f % spanX) * KR_FIXED_ONE, -(2 * f % spanY) * KR_FIXED_ONE);
        Clock::time_point start = Clock::now();
        engine.Tree()->Walk();
        engine.Draw();
        times.push_back(microsSince(start));
    }
    return median(times);
}

void tileDraw(int frames)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenW, kScreenH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    KrSpriteEngine engine(screen);
    engine.display.updateRects = noUpdate;

    std::vector<std::vector<uint8_t>> tileFrames;
    for (uint32_t c : {0x3060A0u, 0x50A040u, 0xC0B070u, 0x806040u})
        tileFrames.push_back(bench::frameRecordOf(
            kTile, kTile, [c](int x, int y) { return 0xFF000000u | (c ^ uint32_t(x * 3 + y * 5)); }));
    std::unique_ptr<KrSpriteResource> tiles(bench::resourceOf("land", "tiles", tileFrames));
    KrImNode* base = new KrImNode;
    engine.Tree()->AddNode(base, nullptr);
    for (int j = 0; j < kTiles; ++j)
        for (int i = 0; i < kTiles; ++i) {
            KrSprite* tile = new KrSprite(tiles.get());
            tile->SetFrame((i * 7 + j * 3) % 4);
            tile->SetPos(i * kTile * KR_FIXED_ONE, j * kTile * KR_FIXED_ONE);
            engine.Tree()->AddNode(tile, base);
        }
    const double tileFrame = scrolledFrames(engine, base, kTiles * kTile - kScreenW, kTiles * kTile - kScreenH, frames);
    engine.Tree()->DeleteNode(base);

    const int bigW = kScreenW + 160, bigH = kScreenH + 120;
    std::unique_ptr<KrSpriteResource> picture(
        bench::resourceOf("picture", "whole", {bench::frameRecordOf(bigW, bigH, [](int x, int y) {
                              return 0xFF000000u | uint32_t(x * 0x10305 + y * 0x20103);
                          })}));
    KrSprite* sprite = new KrSprite(picture.get());
    engine.Tree()->AddNode(sprite, nullptr);
    const double spriteFrame = scrolledFrames(engine, sprite, bigW - kScreenW, bigH - kScreenH, frames);
    engine.Tree()->DeleteNode(sprite);

    std::printf("tile draw, %d x %d tiles of %d px scrolled over %d x %d:\n", kTiles, kTiles, kTile, kScreenW,
                kScreenH);
    std::printf("  tiles:                   %8.1f us per frame (walk and draw)\n", tileFrame);
    std::printf("  one sprite, same area:   %8.1f us per frame\n", spriteFrame);
    SDL_FreeSurface(screen);
}

}  // namespace

int main()
{
    const int actors = 1000, frames = 300;
    std::mt19937 rng(20);
    long sink = 0;

    // Ten stored-like paths of 12 keys over 600 frames, each shared by a
    // hundred actors at different positions.
    std::vector<std::unique_ptr<Path>> shared;
    for (int i = 0; i < 10; ++i) shared.push_back(pathFromRoute(randomRoute(12, 600, rng)));
    std::vector<Mover> movers;
    for (int i = 0; i < actors; ++i) movers.push_back({shared[size_t(i % 10)].get(), int(rng() % 600)});
    double sharedStep = pathStep(movers, frames, sink);

    // A MoveTo path of 1,000 keys for each actor.
    std::vector<double> builds;
    std::vector<std::unique_ptr<Path>> own;
    for (int i = 0; i < actors; ++i) {
        PathResult route = randomRoute(1000, 9000, rng);
        Clock::time_point start = Clock::now();
        own.push_back(pathFromRoute(route));
        builds.push_back(microsSince(start));
    }
    movers.clear();
    for (int i = 0; i < actors; ++i) movers.push_back({own[size_t(i)].get(), int(rng() % 9000)});
    double longStep = pathStep(movers, frames, sink);

    std::printf("path step, %d actors, x + y + angle each:\n", actors);
    std::printf("  12-key paths (shared):   %8.1f us per frame\n", sharedStep);
    std::printf("  1,000-key MoveTo paths:  %8.1f us per frame\n", longStep);
    std::printf("building a 1,000-point MoveTo path over 9,000 frames: %.1f us (median)\n", median(builds));
    std::printf("(checksum %ld)\n", sink);
    tileDraw(60);
    return 0;
}
