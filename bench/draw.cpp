// A full redraw of 2,000 alpha-blended, animated 32x32 sprites on a
// 640x480x32 surface through the engine, beside the same blits through
// SDL_BlitSurface, and a frame in which nothing changed.
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>
#include "core/reader_settings.h"
#include "sprite/engine.h"
#include "sprite/node.h"

namespace {

const int kSprites = 2000, kSize = 32, kFrames = 4, kW = 640, kH = 480, kRounds = 10;

uint32_t pixelOf(int x, int y, int frame)
{
    uint32_t a = uint32_t(96 + ((x + y) * 4) % 160);
    return a << 24 | uint32_t(40 * frame) << 16 | uint32_t(x * 8) << 8 | uint32_t(y * 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// One stored frame: every line a single translucent 4-byte run.
std::vector<uint8_t> frameRecord(int frame)
{
    std::vector<uint8_t> block;
    for (int y = 0; y < kSize; ++y) put32(block, 1), put32(block, 0);
    for (int y = 0; y < kSize; ++y) put32(block, 0), put32(block, (kSize - 1) | (1u << 26) | (4u << 29));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) put32(block, pixelOf(x, y, frame));
    std::vector<uint8_t> rec = {0};
    for (int32_t v : {0, 0, kSize, kSize, 0, 0}) put32(rec, uint32_t(v));
    put32(rec, uint32_t(block.size()));
    put32(rec, uint32_t(block.size()));
    rec.insert(rec.end(), block.begin(), block.end());
    return rec;
}

KrSpriteResource* makeResource()
{
    dataFileMinorVersion = 5;
    KrSpriteResource* res = KrSpriteResource::CreateInMemory(vekString("bench"));
    KrAction* a = KrAction::CreateInMemory(vekString("run"), vekString(), 0, 0, 0, 0, 30);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> rec = frameRecord(f);
        SDL_RWops* rw = SDL_RWFromConstMem(rec.data(), int(rec.size()));
        KrFrame* frame = new KrFrame;
        frame->Read(rw, false);
        SDL_RWclose(rw);
        a->AddFrame(frame);
    }
    res->AddAction(a);
    return res;
}

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

// The best of several runs, against the noise of a busy machine.
template <class F>
double seconds(F&& f)
{
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    std::mt19937 rng(1);
    std::vector<std::pair<int, int>> pos(kSprites);
    for (auto& p : pos) p = {int(rng() % (kW - kSize)), int(rng() % (kH - kSize))};

    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    std::unique_ptr<KrSpriteResource> res(makeResource());
    KrSpriteEngine engine(screen);
    engine.display.updateRects = noUpdate;
    uint32_t fill = 0xFF203040;
    engine.FillBackground(&fill);
    std::vector<KrSprite*> sprites;
    for (auto& p : pos) {
        KrSprite* s = new KrSprite(res.get());
        s->SetPos(p.first * KR_FIXED_ONE, p.second * KR_FIXED_ONE);
        engine.Tree()->AddNode(s, nullptr);
        sprites.push_back(s);
    }
    engine.Draw();

    double full = seconds([&] {
        for (int r = 0; r < kRounds; ++r) {
            for (KrSprite* s : sprites) s->SetFrame((s->Frame() + 1) % kFrames);
            engine.Draw();
        }
    }) / kRounds;
    double idle = seconds([&] {
        for (int r = 0; r < kRounds; ++r) engine.Draw();
    }) / kRounds;

    // The same picture through SDL's own blitter.
    std::vector<SDL_Surface*> frames;
    for (int f = 0; f < kFrames; ++f) {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, kSize, kSize, 32, 0xFF0000, 0xFF00, 0xFF,
                                              0xFF000000);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] = pixelOf(x, y, f);
        frames.push_back(s);
    }
    Uint32 bg = SDL_MapRGB(screen->format, 0x30, 0x20, 0x40);
    double sdl = seconds([&] {
        for (int r = 0; r < kRounds; ++r) {
            SDL_FillRect(screen, nullptr, bg);
            for (auto& p : pos) {
                SDL_Rect d = {Sint16(p.first), Sint16(p.second), 0, 0};
                SDL_BlitSurface(frames[size_t(r % kFrames)], nullptr, screen, &d);
            }
        }
    }) / kRounds;

    std::printf("full redraw, engine   %8.3f ms\n", full * 1e3);
    std::printf("full redraw, SDL blit %8.3f ms\n", sdl * 1e3);
    std::printf("engine / SDL          %8.3f\n", full / sdl);
    std::printf("idle frame            %8.3f ms = %.2f %% of a full one\n", idle * 1e3, 100 * idle / full);
    for (SDL_Surface* s : frames) SDL_FreeSurface(s);
    engine.Tree()->DeleteNode(engine.Tree()->DefaultParent()->FirstChild());
    return 0;
}
