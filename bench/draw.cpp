// One picture drawn two ways: through the engine (a tree of moving,
// animated sprite nodes, clipped at the screen's edges, one Draw a frame)
// and through SDL_BlitSurface (clear the screen, blit every sprite). The
// sprites are discs with an opaque core, a translucent ring and transparent
// corners, 32 x 32 pixels in four frames, spread over 640 x 480 and past its
// edges, in layers of group nodes.
//
// For each screen depth (32 xRGB, 16 RGB565) and sprite count (2,000 and
// 10,000; then 1,000 discs of 16 x 16, whose 10 % frames change a small
// share of the screen), four sides are drawn frame by frame in turn (the
// order rotates every frame), so a busy machine slows them all alike:
//   SDL full, engine full   every sprite moves and animates;
//   SDL 10 %, engine 10 %   one sprite in ten moves and animates;
//   engine idle             nothing changes (the engine alone: one Draw).
// Printed: the median time of a frame on each side, the medians of the
// frame-by-frame ratios, the share of the screen a 10 % frame really
// changes and the share of the sprites' pixels that lie there (what
// redrawing only the changes must still draw), the median ratio of an idle
// frame to a full one, and the largest channel
// difference between the two pictures (SDL rounds its blends differently,
// and at 16 bits weighs with 5-bit alpha, so channels differ by a few
// steps, never by a sprite).
//
//   bench_draw [frames]                        every case, interleaved
//   bench_draw SIDE SPRITES BPP [frames [size]] one side alone, for profilers
//     SIDE: sdl-full, engine-full, sdl-10, engine-10, engine-idle; the frames are drawn
//     inside drawFrames(), the one function worth counting.
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "core/reader_settings.h"
#include "sprite/engine.h"
#include "sprite/node.h"
#include "bench/sprite_scene.h"

namespace {

using namespace bench;

const int kW = 640, kH = 480, kGroups = 8, kMargin = 24;
const int kSmallSprites = 1000, kSmallSize = 16;

SDL_Surface* makeScreen(int bpp)
{
    return bpp == 16 ? SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 16, 0xF800, 0x07E0, 0x001F, 0)
                     : SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// Where every sprite is, which frame it shows, and how it moves; group g
// sits at a small offset of its own.
struct Scene {
    struct Item {
        int x, y, dx, dy, frame, group;
        bool moves;
    };
    std::vector<Item> items;
    std::vector<std::pair<int, int>> last;  // positions before the last step
    int size;                               // of a sprite's frame

    Scene(int sprites, int movingEvery, int spriteSize) : size(spriteSize)
    {
        std::mt19937 rng(1);
        for (int i = 0; i < sprites; ++i) {
            Item it;
            it.x = int(rng() % (kW + kMargin)) - kMargin;
            it.y = int(rng() % (kH + kMargin)) - kMargin;
            it.dx = int(rng() % 7) - 3;
            it.dy = int(rng() % 5) - 2;
            it.frame = int(rng() % kFrames);
            it.group = i % kGroups;
            it.moves = i % movingEvery == 0;
            items.push_back(it);
        }
    }
    static int GroupX(int g) { return 3 * g - 10; }
    static int GroupY(int g) { return 7 - 2 * g; }
    // Which screen pixels the last step changed: the old and new places of
    // the sprites that moved.
    std::vector<uint8_t> ChangedMask() const
    {
        std::vector<uint8_t> hit(size_t(kW) * kH, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].moves) continue;
            for (int k = 0; k < 2; ++k) {
                int x0 = (k ? items[i].x : last[i].first) + GroupX(items[i].group);
                int y0 = (k ? items[i].y : last[i].second) + GroupY(items[i].group);
                for (int y = std::max(0, y0); y < std::min(kH, y0 + size); ++y)
                    for (int x = std::max(0, x0); x < std::min(kW, x0 + size); ++x) hit[size_t(y) * kW + size_t(x)] = 1;
            }
        }
        return hit;
    }
    // The share of the screen that the last step changed.
    double ChangedShare() const
    {
        long n = 0;
        for (uint8_t h : ChangedMask()) n += h;
        return double(n) / (double(kW) * kH);
    }
    // The share of the sprites' visible pixels that lie where the last step
    // changed the screen: a frame that redraws only what changed must still
    // draw these, so they bound its cost from below.
    double RedrawnPixelShare() const
    {
        const std::vector<uint8_t> hit = ChangedMask();
        long inside = 0, all = 0;
        for (const Item& it : items) {
            const int x0 = it.x + GroupX(it.group), y0 = it.y + GroupY(it.group);
            for (int y = std::max(0, y0); y < std::min(kH, y0 + size); ++y)
                for (int x = std::max(0, x0); x < std::min(kW, x0 + size); ++x) {
                    if (pixelOf(x - x0, y - y0, it.frame, size) == 0) continue;
                    ++all;
                    inside += hit[size_t(y) * kW + size_t(x)];
                }
        }
        return all ? double(inside) / double(all) : 0;
    }
    // Moves and animates the moving sprites, wrapping them round a band
    // that reaches past the screen's edges.
    void Step()
    {
        last.clear();
        for (const Item& it : items) last.emplace_back(it.x, it.y);
        for (Item& it : items) {
            if (!it.moves) continue;
            it.x = (it.x + it.dx + kMargin + kW + kMargin) % (kW + kMargin) - kMargin;
            it.y = (it.y + it.dy + kMargin + kH + kMargin) % (kH + kMargin) - kMargin;
            it.frame = (it.frame + 1) % kFrames;
        }
    }
};

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

class Side {
public:
    virtual ~Side() = default;
    virtual void Frame() = 0;
    virtual SDL_Surface* Screen() = 0;
};

const uint32_t kFill = 0xFF203040;

class EngineSide : public Side {
public:
    // An idle side only draws: its scene never changes.
    EngineSide(int bpp, const Scene& s, KrSpriteResource* res, bool idleSide = false)
        : scene(s), screen(makeScreen(bpp)), idle(idleSide)
    {
        engine.reset(new KrSpriteEngine(screen));
        engine->display.updateRects = noUpdate;
        engine->FillBackground(&kFill);
        for (int g = 0; g < kGroups; ++g) {
            KrImNode* group = new KrImNode;
            group->SetPos(Scene::GroupX(g) * KR_FIXED_ONE, Scene::GroupY(g) * KR_FIXED_ONE);
            engine->Tree()->AddNode(group, nullptr);
            groups.push_back(group);
        }
        for (const Scene::Item& it : scene.items) {
            KrSprite* sp = new KrSprite(res);
            engine->Tree()->AddNode(sp, groups[size_t(it.group)]);
            sprites.push_back(sp);
        }
        Place();
        engine->Draw();
    }
    ~EngineSide() override
    {
        krEngine = engine.get();
        for (KrImNode* g : groups) engine->Tree()->DeleteNode(g);
        engine.reset();
        SDL_FreeSurface(screen);
    }
    // Nodes reach their engine through the one global pointer.
    void Frame() override
    {
        krEngine = engine.get();
        if (!idle) Place();
        engine->Draw();
    }
    SDL_Surface* Screen() override { return screen; }

private:
    void Place()
    {
        for (size_t i = 0; i < sprites.size(); ++i) {
            const Scene::Item& it = scene.items[i];
            sprites[i]->SetPos(it.x * KR_FIXED_ONE, it.y * KR_FIXED_ONE);
            sprites[i]->SetFrame(it.frame);
        }
    }
    const Scene& scene;
    SDL_Surface* screen;
    std::unique_ptr<KrSpriteEngine> engine;
    bool idle;
    std::vector<KrImNode*> groups;
    std::vector<KrSprite*> sprites;
};

class SdlSide : public Side {
public:
    SdlSide(int bpp, const Scene& s) : scene(s), screen(makeScreen(bpp))
    {
        for (int f = 0; f < kFrames; ++f) {
            const int n = scene.size;
            SDL_Surface* img =
                SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, n, n, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    static_cast<uint32_t*>(img->pixels)[y * (img->pitch / 4) + x] = pixelOf(x, y, f, n);
            frames.push_back(img);
        }
        background = SDL_MapRGB(screen->format, uint8_t(kFill >> 16), uint8_t(kFill >> 8), uint8_t(kFill));
        Frame();
    }
    ~SdlSide() override
    {
        for (SDL_Surface* f : frames) SDL_FreeSurface(f);
        SDL_FreeSurface(screen);
    }
    // The engine draws its tree layer by layer: group by group.
    void Frame() override
    {
        SDL_FillRect(screen, nullptr, background);
        for (int g = 0; g < kGroups; ++g)
            for (size_t i = size_t(g); i < scene.items.size(); i += kGroups) {
                const Scene::Item& it = scene.items[i];
                SDL_Rect d = {Sint16(it.x + Scene::GroupX(g)), Sint16(it.y + Scene::GroupY(g)), 0, 0};
                SDL_BlitSurface(frames[size_t(it.frame)], nullptr, screen, &d);
            }
    }
    SDL_Surface* Screen() override { return screen; }

private:
    const Scene& scene;
    SDL_Surface* screen;
    std::vector<SDL_Surface*> frames;
    Uint32 background = 0;
};

// The largest channel difference between two screens.
int comparePictures(SDL_Surface* a, SDL_Surface* b)
{
    int largest = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            Uint32 pa = 0, pb = 0;
            int bpp = a->format->BytesPerPixel;
            std::memcpy(&pa, static_cast<uint8_t*>(a->pixels) + y * a->pitch + x * bpp, size_t(bpp));
            std::memcpy(&pb, static_cast<uint8_t*>(b->pixels) + y * b->pitch + x * bpp, size_t(bpp));
            Uint8 ca[3], cb[3];
            SDL_GetRGB(pa, a->format, &ca[0], &ca[1], &ca[2]);
            SDL_GetRGB(pb, b->format, &cb[0], &cb[1], &cb[2]);
            for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(ca[c]) - int(cb[c])));
        }
    return largest;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

void runCase(int sprites, int bpp, int frames, int size)
{
    std::unique_ptr<KrSpriteResource> res(makeResource(size));
    Scene full(sprites, 1, size), some(sprites, 10, size);
    SdlSide sdlFull(bpp, full), sdlSome(bpp, some);
    EngineSide engineFull(bpp, full, res.get()), engineSome(bpp, some, res.get());
    EngineSide engineIdle(bpp, full, res.get(), true);
    Side* sides[5] = {&sdlFull, &engineFull, &sdlSome, &engineSome, &engineIdle};
    std::vector<double> times[5];
    for (int f = 0; f < frames; ++f) {
        full.Step();
        some.Step();
        for (int k = 0; k < 5; ++k) {
            int s = (f + k) % 5;
            Clock::time_point start = Clock::now();
            sides[s]->Frame();
            times[s].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    auto ratio = [&](int a, int b) {
        std::vector<double> r;
        for (size_t i = 0; i < times[a].size(); ++i) r.push_back(times[a][i] / times[b][i]);
        return median(r);
    };
    int largestFull = comparePictures(sdlFull.Screen(), engineFull.Screen());
    int largestSome = comparePictures(sdlSome.Screen(), engineSome.Screen());
    std::printf("%2d-bit %6d sprites %2dpx | ms: SDL %7.3f engine %7.3f | 10%%: SDL %7.3f engine %7.3f"
                " | engine/SDL %.3f, 10%%/full %.3f, 10%% engine/SDL %.3f | changed %.0f%%, sprite pixels in it %.0f%%"
                " | idle/full %.4f | differ %d, %d\n",
                bpp, sprites, size, 1e3 * median(times[0]), 1e3 * median(times[1]), 1e3 * median(times[2]),
                1e3 * median(times[3]), ratio(1, 0), ratio(3, 1), ratio(3, 2), 100 * some.ChangedShare(),
                100 * some.RedrawnPixelShare(), ratio(4, 1), largestFull, largestSome);
    std::fflush(stdout);
}

// Kept out of line so that a profiler can count just the frames.
__attribute__((noinline)) void drawFrames(Side& side, Scene& scene, int frames)
{
    for (int f = 0; f < frames; ++f) {
        scene.Step();
        side.Frame();
    }
}

int runOneSide(const std::string& which, int sprites, int bpp, int frames, int size)
{
    bool engine = which.compare(0, 6, "engine") == 0;
    bool tenth = which.size() > 3 && which.compare(which.size() - 3, 3, "-10") == 0;
    bool idle = which == "engine-idle";
    if ((!engine && which.compare(0, 3, "sdl") != 0) || (bpp != 16 && bpp != 32) || sprites <= 0 || size <= 0) {
        std::fprintf(stderr, "usage: bench_draw [frames] | bench_draw "
                             "sdl-full|engine-full|sdl-10|engine-10|engine-idle SPRITES 16|32 [frames [size]]\n");
        return 2;
    }
    std::unique_ptr<KrSpriteResource> res(makeResource(size));
    Scene scene(sprites, tenth ? 10 : 1, size);
    std::unique_ptr<Side> side;
    if (engine)
        side.reset(new EngineSide(bpp, scene, res.get(), idle));
    else
        side.reset(new SdlSide(bpp, scene));
    drawFrames(*side, scene, frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4)
        return runOneSide(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 20,
                          argc > 5 ? std::atoi(argv[5]) : kSize);
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    for (int bpp : {32, 16}) {
        for (int sprites : {2000, 10000}) runCase(sprites, bpp, frames, kSize);
        runCase(kSmallSprites, bpp, frames, kSmallSize);
    }
    return 0;
}
