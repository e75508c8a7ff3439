// What the sprite bench (draw.cpp) leaves out: a 640x480 canvas changed and
// shown every frame, a text of 2,000 glyphs laid out and drawn every frame,
// and a full redraw of 2,000 animated discs (bench/sprite_scene.h) through
// the software path beside the same scene through OpenGL, when an OpenGL
// screen can be opened (run under xvfb-run for Mesa's software renderer).
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>
#include "core/reader_settings.h"
#include "sprite/canvas.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/node.h"
#include "sprite/opengl/funcs.h"
#include "sprite/opengl/texture.h"
#include "bench/sprite_scene.h"
#include "tools/writer/font_writer.h"

namespace {

using namespace bench;

// Times four workloads one after another and prints each as milliseconds per frame. main scatters
// the discs from a fixed seed and passes the same positions and sprite resource to openGLFrame, so
// both full redraws draw one scene. Each workload sets up its engine and nodes outside the clock,
// then gives seconds() a lambda of kRounds frames and divides the result by kRounds. The software
// runs paint a plain memory surface, with noUpdate in place of the engine's updateRects hook, so
// no time goes into showing the picture.
const int kSprites = 2000, kW = 640, kH = 480, kRounds = 10;

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

// The best of several runs, against the noise of a busy machine.
template <class F> double seconds(F&& f)
{
    double best = 1e9;
    // f runs seven times and its captured state carries on from run to run, so with kRounds at 10
    // a workload goes through 70 timed frames in all.
    for (int i = 0; i < 7; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Every frame, as a drawing script would: a filled band, 2,000 single
// pixels and 40 lines written into the canvas, then the refresh and the
// redraw, and the collision map made again.
double canvasFrame()
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    KrCanvasResource canvas("bench", kW, kH);
    double t;
    {
        KrSpriteEngine engine(screen);
        engine.display.updateRects = noUpdate;
        KrCanvas* shown = new KrCanvas(&canvas);
        engine.Tree()->AddNode(shown, nullptr);
        std::mt19937 rng(2);
        auto put = [&](int x, int y, uint32_t v) {
            uint8_t* p = canvas.Store().Row(y) + 4 * x;
            // Stored lowest byte first whatever the machine's byte order: 0x80204080 becomes 80 40
            // 20 80.
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
        };
        int round = 0;
        t = seconds([&] {
                for (int r = 0; r < kRounds; ++r, ++round) {
                    // The band moves down 7 rows a frame and wraps at 440, so its 40 rows always
                    // fit in the 480: frame 62 starts at row 434, frame 63 at row 1.
                    for (int y = (round * 7) % (kH - 40), e = y + 40; y < e; ++y)
                        for (int x = 0; x < kW; ++x) put(x, y, 0x80204080);
                    for (int i = 0; i < 2000; ++i) put(int(rng() % kW), int(rng() % kH), 0xFFFFFFFF);
                    for (int l = 0; l < 20; ++l) {
                        const int y = int(rng() % kH), x = int(rng() % kW);
                        for (int k = 0; k < kW; ++k) put(k, y, 0xFF00FF00);
                        for (int k = 0; k < kH; ++k) put(x, k, 0xFFFF0000);
                    }
                    // put writes straight into the canvas store, so Refresh has to follow the last
                    // pixel and come before Draw for the frame to show the changes.
                    canvas.Refresh();
                    engine.Draw();
                    canvas.GetCollisionMap(shown);
                }
            }) /
            kRounds;
    }
    SDL_FreeSurface(screen);
    return t;
}

// 2,000 glyphs of 8 x 12 pixels from a font of 95, their codes changed,
// measured and drawn every frame.
double textFrame()
{
    const int kGlyphs = 2000;
    FontRecord record;
    record.sprite.name = "bench";
    record.sprite.actions.push_back({"NONE", 0, {}});
    // Frame g stands for character code 32 + g, so the frames cover printable ASCII, 32 to 126;
    // the SetFrame calls below rely on this order.
    for (int g = 0; g < 95; ++g) {
        SpritePicture p(8, 12);
        // Leaves out the pixels where the sum divides by 4, two in each row of eight, so every
        // glyph has 72 set pixels and 24 unset ones.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x)
                if ((x * 7 + y * 3 + g) % 4) p.set(x, y, 240, uint8_t(2 * g), 40);
        FrameRecord f = frameFromPicture(p);
        f.deltaX = 8;
        f.deltaY = 12;
        record.sprite.actions[0].frames.push_back(f);
    }
    // SDL_RWFromConstMem reads from this buffer without copying it, so body has to stay alive
    // until the stream is closed.
    const Bytes body = writeFontBody(record);
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    std::unique_ptr<KrFontResource> font(KrFontResource::Read(rw, false));
    SDL_RWclose(rw);
    if (!font) return 0;
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    double t;
    {
        KrSpriteEngine engine(screen);
        engine.display.updateRects = noUpdate;
        std::vector<KrSprite*> glyphs;
        const int perLine = kW / 8;
        for (int i = 0; i < kGlyphs; ++i) {
            KrSprite* s = new KrSprite(font.get());
            s->SetPos((i % perLine) * 8 * KR_FIXED_ONE, (i / perLine) * 12 * KR_FIXED_ONE);
            engine.Tree()->AddNode(s, nullptr);
            glyphs.push_back(s);
        }
        std::string text(kGlyphs, ' ');
        int round = 0;
        t = seconds([&] {
                for (int r = 0; r < kRounds; ++r, ++round) {
                    // Each code moves on by one every frame and wraps after 126, so no glyph keeps
                    // its frame from one Draw to the next. Glyph 1 gets code 45 in round 0 and 46
                    // in round 1.
                    for (int i = 0; i < kGlyphs; ++i) text[size_t(i)] = char(32 + (i * 13 + round) % 95);
                    font->StringWidth(text.c_str());
                    for (int i = 0; i < kGlyphs; ++i) glyphs[size_t(i)]->SetFrame(text[size_t(i)] - 32);
                    engine.Draw();
                }
            }) /
            kRounds;
    }
    SDL_FreeSurface(screen);
    return t;
}

// The sprite scene of the first figure drawn through OpenGL, each frame
// finished before the next; 0 without an OpenGL screen.
double openGLFrame(const std::vector<std::pair<int, int>>& pos, KrSpriteResource* res)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Surface* screen = SDL_SetVideoMode(kW, kH, 0, SDL_OPENGL);
    double t = 0;
    if (screen) {
        KrSpriteEngine engine(screen);
        if (krGlLoaded()) {
            std::vector<KrSprite*> sprites;
            for (auto& p : pos) {
                KrSprite* s = new KrSprite(res);
                s->SetPos(p.first * KR_FIXED_ONE, p.second * KR_FIXED_ONE);
                engine.Tree()->AddNode(s, nullptr);
                sprites.push_back(s);
            }
            engine.Draw();
            t = seconds([&] {
                    for (int r = 0; r < kRounds; ++r) {
                        for (KrSprite* s : sprites) s->SetFrame((s->Frame() + 1) % kFrames);
                        engine.Draw();
                        // OpenGL may return from drawing calls before they are carried out; Finish
                        // waits for them, so the time covers the drawing and not just the
                        // queueing.
                        krGl.Finish();
                    }
                }) /
                kRounds;
        }
        // Runs after the engine is gone but while the OpenGL context still exists, since
        // SDL_QuitSubSystem below closes the screen and its context.
        KrTexture::FlushAll();
    }
    krGl = KrGlFunctions();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return t;
}

}  // namespace

int main()
{
    std::mt19937 rng(1);
    std::vector<std::pair<int, int>> pos(kSprites);
    // Braces evaluate left to right, so x is drawn before y with every compiler and the scene is
    // the same each run. The ranges leave kSize pixels free to the right and below.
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
                  }) /
                  kRounds;
    std::printf("full redraw, software %8.3f ms\n", full * 1e3);
    engine.Tree()->DeleteNode(engine.Tree()->DefaultParent()->FirstChild());

    std::printf("canvas 640x480 frame  %8.3f ms\n", canvasFrame() * 1e3);
    std::printf("text of 2000 glyphs   %8.3f ms\n", textFrame() * 1e3);
    if (double gl = openGLFrame(pos, res.get()))
        std::printf("full redraw, OpenGL   %8.3f ms (information: the renderer is whatever the display offers)\n",
                    gl * 1e3);
    else
        std::printf("full redraw, OpenGL   not measured: no OpenGL screen\n");
    return 0;
}
