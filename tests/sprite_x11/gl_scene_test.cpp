// One scene of sprites, a canvas, boxes and text drawn by the engine in
// software (16- and 32-bit surfaces) and through OpenGL on an X screen with
// Mesa's software renderer, compared pixel by pixel within a tolerance per
// colour channel.
#include <gtest/gtest.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include "../sprite/sprite_data.h"
#include "sprite/box.h"
#include "sprite/canvas.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/opengl/funcs.h"
#include "sprite/opengl/texture.h"
#include "sprite/sprite.h"
#include "tools/writer/font_writer.h"
#include "xvfb_server.h"

namespace {

const int W = 80, H = 60;

// Largest difference of a channel allowed: OpenGL rounds its blends where
// the blitters shift, and a 16-bit surface keeps 5 or 6 bits of a channel.
const int kTolerance24 = 3, kTolerance16 = 10;

std::unique_ptr<KrSpriteResource> spriteOf(const SpritePicture& p, int32_t ox = 0, int32_t oy = 0)
{
    ReaderSettingsScope settings;
    return readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p, ox, oy))));
}

// What the scene shows; it outlives the engines that draw it.
struct Scene {
    std::unique_ptr<KrSpriteResource> translucent, rgb;
    std::unique_ptr<KrFontResource> font;
    std::unique_ptr<KrCanvasResource> canvas;

    Scene()
    {
        SpritePicture t(20, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (x + y > 3)
                    t.set(x, y, 255, uint8_t(128 + x), 0, uint8_t(x < 10 ? 255 : std::min(250, (x + y) * 7)));
        translucent = spriteOf(t);
        SpritePicture r(24, 12, 3);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 24; ++x) r.set(x, y, uint8_t(10 * x), 250, uint8_t(20 * y));
        rgb = spriteOf(r, -2, -2);

        FontRecord f;
        f.sprite.name = "font";
        f.sprite.actions.push_back({"NONE", 0, {}});
        for (int g = 0; g < 2; ++g) {
            SpritePicture p(4, 6);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 4; ++x)
                    if ((x + y + g) % 3 != 0) p.set(x, y, 240, 240, uint8_t(100 + 100 * g));
            FrameRecord frame = frameFromPicture(p, 0, -6);
            frame.deltaX = 5;
            frame.deltaY = 8;
            f.sprite.actions[0].frames.push_back(frame);
        }
        f.codes = {'a', 'b'};
        ReaderSettingsScope settings;
        const Bytes body = writeFontBody(f);
        SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
        font.reset(KrFontResource::Read(rw, false));
        SDL_RWclose(rw);

        canvas.reset(new KrCanvasResource("canvas", 16, 12));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t* p = canvas->Store().Row(y) + 4 * x;
                p[0] = uint8_t(16 * x), p[1] = uint8_t(20 * y), p[2] = 180;
                p[3] = x < 4 ? 0 : x < 10 ? 255 : 128;
            }
    }

    KrColorFilter Filter(uint8_t mb, uint8_t mg, uint8_t mr, uint8_t alpha) const
    {
        KrColorFilter f;
        f.m[0] = mb, f.m[1] = mg, f.m[2] = mr;
        f.SetAlpha(alpha);
        f.UpdateFlags();
        return f;
    }

    void Build(KrSpriteEngine* engine) const
    {
        uint32_t fill = 0xFF204060;
        engine->FillBackground(&fill);
        KrNodeTree* tree = engine->Tree();
        auto add = [&](KrImNode* n, int x, int y, KrImNode* parent = nullptr) {
            n->SetPos(x * 2048, y * 2048);
            tree->AddNode(n, parent);
            return n;
        };
        add(new KrBox(30, 20, 0xFFC0C0C0, KR_BOX_FILLED), 44, 36);
        add(new KrSprite(translucent.get()), 30, 15);
        add(new KrSprite(rgb.get()), 4, 4)->SetColor(Filter(255, 128, 64, 255));
        add(new KrCanvas(canvas.get()), 50, 4);
        KrImNode* group = add(new KrImNode, 0, 40);
        group->SetColor(Filter(255, 255, 255, 160));
        add(new KrBox(20, 10, 0x80FF0000, KR_BOX_FILLED), 6, 0, group);
        add(new KrBox(12, 9, 0xFF00FF00, KR_BOX_OUTLINE), 60, 40);
        add(new KrBox(11, 7, 0xFFFFFF00, KR_BOX_CROSS), 40, 50);
        // "abba" from the pen at (4, 58), as the font lays it out.
        int x = 4;
        for (const char* c = "abba"; *c; ++c) {
            KrFrame* glyph = font->GetGlyph(uint16_t(*c));
            KrSprite* s = new KrSprite(font.get());
            s->SetFrame(glyph == font->ActionAt(0)->GetFrame(0) ? 0 : 1);
            add(s, x, 58);
            x += glyph->deltaX;
        }
    }
};

// Keeps the OpenGL driver's modules loaded after SDL lets them go, so that
// the leak checker of sanitized builds can name (and skip) what the driver
// keeps for the life of the process.
void keepDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libGLX_mesa") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The screen as 0xRRGGBB, row 0 at the top.
typedef std::vector<uint32_t> Picture;

Picture drawSoftware(const Scene& scene, int bpp)
{
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
        bpp == 16 ? SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0)
                  : SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0xFF0000, 0xFF00, 0xFF, 0),
        SDL_FreeSurface);
    Picture out;
    {
        KrSpriteEngine engine(s.get());
        engine.display.updateRects = [](SDL_Surface*, int, SDL_Rect*) {};
        scene.Build(&engine);
        engine.Draw();
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            Uint8 r, g, b;
            Uint32 v = bpp == 16 ? Uint32(p[0] | p[1] << 8) : Uint32(p[0] | p[1] << 8 | p[2] << 16);
            SDL_GetRGB(v, s->format, &r, &g, &b);
            out.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
    return out;
}

// The largest channel difference, and where the first pixel beyond the
// tolerance lies.
int compare(const Picture& a, const Picture& b, int tolerance, const char* what)
{
    int largest = 0, beyond = 0;
    for (int i = 0; i < W * H; ++i) {
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255)));
        largest = std::max(largest, d);
        if (d > tolerance && beyond++ < 5)
            ADD_FAILURE() << what << " at " << i % W << "," << i / W << ": " << std::hex << a[i] << " and " << b[i];
    }
    EXPECT_EQ(beyond, 0) << what;
    return largest;
}

}  // namespace

TEST(GlScene, OpenGLDrawsWhatTheSoftwarePathDraws)
{
    Scene scene;
    ASSERT_NE(scene.font, nullptr);
    const Picture soft32 = drawSoftware(scene, 32), soft16 = drawSoftware(scene, 16);

    XvfbServer server(W, H, 24);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Surface* screen = SDL_SetVideoMode(W, H, 0, SDL_OPENGL);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    Picture gl(size_t(W) * H);
    {
        KrSpriteEngine engine(screen);
        ASSERT_TRUE(krGlLoaded());
        ASSERT_TRUE(engine.PaintTarget()->openGL);
        // The frame stays in the back buffer, where it is read.
        engine.display.swapBuffers = [] {};
        scene.Build(&engine);
        engine.Draw();
        EXPECT_GE(KrTexture::LiveCount(), 5);  // two sprites, the canvas, two glyphs
        std::vector<uint8_t> rgba(size_t(W) * H * 4);
        krGl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        krGl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = &rgba[(size_t(H - 1 - y) * W + x) * 4];
                gl[size_t(y) * W + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        KrTexture::FlushAll();
    }
    krGl = KrGlFunctions();
    keepDriverLoaded();
    SDL_Quit();

    const int d32 = compare(gl, soft32, kTolerance24, "OpenGL and 32-bit software");
    const int d16 = compare(gl, soft16, kTolerance16, "OpenGL and 16-bit software");
    RecordProperty("largest difference at 32 bits", d32);
    RecordProperty("largest difference at 16 bits", d16);
    std::printf("largest channel difference: %d (32-bit), %d (16-bit)\n", d32, d16);
    // The scene is not trivially equal: it has pixels other than the background.
    EXPECT_GT(std::count_if(soft32.begin(), soft32.end(), [](uint32_t p) { return p != 0x204060; }), W * H / 4);
}
