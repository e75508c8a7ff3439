// A tile level: 1,000 x 400 tiles of 16 x 16 opaque pixels (400,000, a
// level of 16,000 x 6,400 pixels) under one base node of a world node, with
// eight discs of 32 x 32 moving over them, on a 640 x 480 screen of which
// the tiles cover all. Three cases, each frame walked and drawn:
//   scroll   the world node moves by (3, 2) pixels a frame and the discs move;
//   still    the view stays, only the discs move (small areas redrawn);
//   idle     nothing changes.
// Beside them one opaque sprite of 800 x 600 pixels scrolled alike: the
// same screen area drawn from one frame, what a screenful of tiles should
// cost at best. Printed: the median time of a frame of each case.
//
//   bench_tiles [frames]           every case
//   bench_tiles CASE [frames]      one case alone, for profilers; the frames
//     are drawn inside drawFrames(), the one function worth counting.
#include "bench/sprite_scene.h"
#include "bench/timing.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::microsSince;

const int kScreenW = 640, kScreenH = 480, kTile = 16, kColumns = 1000, kRows = 400, kDiscs = 8;

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

enum Case { SCROLL, STILL, IDLE };

class Level {
public:
    Level() : screen(SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenW, kScreenH, 32, 0xFF0000, 0xFF00, 0xFF, 0))
    {
        engine.reset(new KrSpriteEngine(screen));
        engine->display.updateRects = noUpdate;
        std::vector<std::vector<uint8_t>> tileFrames;
        for (uint32_t c : {0x3060A0u, 0x50A040u, 0xC0B070u, 0x806040u})
            tileFrames.push_back(bench::frameRecordOf(
                kTile, kTile, [c](int x, int y) { return 0xFF000000u | (c ^ uint32_t(x * 3 + y * 5)); }));
        tiles.reset(bench::resourceOf("land", "tiles", tileFrames));
        discs.reset(bench::makeResource());
        world = new KrImNode;
        engine->Tree()->AddNode(world, nullptr);
        KrImNode* base = new KrImNode;
        engine->Tree()->AddNode(base, world);
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                KrSprite* tile = new KrSprite(tiles.get());
                tile->SetFrame((i * 7 + j * 3) % 4);
                tile->SetPos(i * kTile * KR_FIXED_ONE, j * kTile * KR_FIXED_ONE);
                engine->Tree()->AddNode(tile, base);
            }
        for (int d = 0; d < kDiscs; ++d) {
            KrSprite* disc = new KrSprite(discs.get());
            engine->Tree()->AddNode(disc, world);
            movers.push_back(disc);
        }
        engine->Draw();
    }
    ~Level()
    {
        engine.reset();
        SDL_FreeSurface(screen);
    }
    void Step(Case c, int f)
    {
        if (c == IDLE) return;
        if (c == SCROLL) world->SetPos(-(3 * f % (kColumns * kTile - kScreenW)) * KR_FIXED_ONE,
                                       -(2 * f % (kRows * kTile - kScreenH)) * KR_FIXED_ONE);
        // The discs stay on the screen, whatever the view, and move on at
        // every step, whichever case takes it.
        ++steps;
        const KrTransform& w = world->Transform();
        for (size_t d = 0; d < movers.size(); ++d) {
            const int x = int(80 * d + 5 * steps % 60), y = int(50 * d + 3 * steps % 40);
            movers[d]->SetPos(x * KR_FIXED_ONE - w.x, y * KR_FIXED_ONE - w.y);
            movers[d]->SetFrame(steps % bench::kFrames);
        }
    }
    void Frame(Case c, int f)
    {
        Step(c, f);
        engine->Draw();
    }

private:
    SDL_Surface* screen;
    std::unique_ptr<KrSpriteEngine> engine;
    std::unique_ptr<KrSpriteResource> tiles, discs;
    KrImNode* world = nullptr;
    std::vector<KrSprite*> movers;
    int steps = 0;
};

// Median time of a frame that scrolls one big sprite as the scroll case
// scrolls the tiles.
double oneSpriteFrames(int frames)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenW, kScreenH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    double result;
    {
        KrSpriteEngine engine(screen);
        engine.display.updateRects = noUpdate;
        const int bigW = kScreenW + 160, bigH = kScreenH + 120;
        std::unique_ptr<KrSpriteResource> picture(
            bench::resourceOf("picture", "whole", {bench::frameRecordOf(bigW, bigH, [](int x, int y) {
                                  return 0xFF000000u | uint32_t(x * 0x10305 + y * 0x20103);
                              })}));
        KrSprite* sprite = new KrSprite(picture.get());
        engine.Tree()->AddNode(sprite, nullptr);
        std::vector<double> times;
        for (int f = 0; f < frames; ++f) {
            sprite->SetPos(-(3 * f % (bigW - kScreenW)) * KR_FIXED_ONE, -(2 * f % (bigH - kScreenH)) * KR_FIXED_ONE);
            Clock::time_point start = Clock::now();
            engine.Draw();
            times.push_back(microsSince(start));
        }
        engine.Tree()->DeleteNode(sprite);
        result = median(times);
    }
    SDL_FreeSurface(screen);
    return result;
}

// Kept out of line so that a profiler can count just the frames.
__attribute__((noinline)) void drawFrames(Level& level, Case c, int frames)
{
    for (int f = 1; f <= frames; ++f) level.Frame(c, f);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* names[] = {"scroll", "still", "idle"};
    if (argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0]))) {
        for (int c = 0; c < 3; ++c)
            if (std::strcmp(argv[1], names[c]) == 0) {
                Level level;
                drawFrames(level, Case(c), argc > 2 ? std::atoi(argv[2]) : 20);
                return 0;
            }
        std::fprintf(stderr, "usage: bench_tiles [frames] | bench_tiles scroll|still|idle [frames]\n");
        return 2;
    }
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    Level level;
    std::vector<double> times[3];
    // The cases take turns in runs of ten frames, so a busy machine slows
    // them alike; the first frame of a still run after a scroll also builds
    // the tiles' index once, which the median leaves out.
    for (int f = 1; f <= frames; f += 10)
        for (int c = 0; c < 3; ++c)
            for (int k = f; k < f + 10; ++k) {
                Clock::time_point start = Clock::now();
                level.Frame(Case(c), k);
                times[c].push_back(microsSince(start));
            }
    std::printf("tiles: %d x %d of %d px (%d) under one node, %d discs moving, %d x %d screen\n", kColumns, kRows,
                kTile, kColumns * kRows, kDiscs, kScreenW, kScreenH);
    for (int c = 0; c < 3; ++c) std::printf("  %-7s %9.1f us per frame (walk and draw)\n", names[c], median(times[c]));
    std::printf("  one %d x %d sprite scrolled alike: %9.1f us per frame\n", kScreenW + 160, kScreenH + 120,
                oneSpriteFrames(frames));
    return 0;
}
