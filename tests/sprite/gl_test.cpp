// The OpenGL path against a recording function table: texture sizes and
// coordinates, the bordered texture pixels, the state of the screen, of a
// frame and of each quad, and the life of textures.
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>
#include "engine_fixture.h"
#include "sprite/box.h"
#include "sprite/canvas.h"
#include "sprite/opengl/funcs.h"
#include "sprite/opengl/texture.h"
#include "sprite/sprite.h"
#include "tests/sprite/sprite_data.h"

namespace {

// Runs the engine's OpenGL drawing with no driver behind it and checks the calls it makes.
// GlEngine::Open fills the global table krGl with fakes, marks a plain memory surface as an OpenGL
// one and builds an engine on it. From then on each call through the table is appended to the
// static log in GlLog, which tests read back by name and argument position. The log only grows, so
// a test clears it just before the step it measures. The GlTexture tests need none of this: they
// call the layout and pixel functions directly.
struct Call {
    std::string name;
    std::vector<double> args;  // the values; pointers are left out
};

// All state is static because the table holds plain function pointers, so the fakes can't capture
// anything. maxTexture and error are the answers a test may set for the fakes to give.
struct GlLog {
    static std::vector<Call> calls;
    static GLint maxTexture;
    static GLenum error;
    static GLuint nextName;
    static GLdouble planes[4][4];

    // Numbers and enums alike become doubles, so one vector type can be compared for all
    // functions. A dropped pointer leaves no gap: TexImage2D takes nine arguments but logs eight.
    template <class T> static void Arg(Call& c, T v)
    {
        if constexpr (!std::is_pointer_v<T>) c.args.push_back(double(v));
    }
    template <class... A> static void Log(const char* name, A... args)
    {
        // The comma fold below runs left to right, so args keeps the order of the parameters.
        Call c{name, {}};
        (Arg(c, args), ...);
        calls.push_back(c);
    }
    // The names of the calls from the first one named from on.
    static std::vector<std::string> Names(const std::string& from = "")
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (!out.empty() || from.empty() || c.name == from) out.push_back(c.name);
        return out;
    }
    // The pointers lead into calls, so they are valid only until the log is cleared or grows. Read
    // them before the next drawing step.
    static std::vector<const Call*> Named(const std::string& name)
    {
        std::vector<const Call*> out;
        for (const Call& c : calls)
            if (c.name == name) out.push_back(&c);
        return out;
    }
    // Must run before an engine is built, so that its set-up calls reach the fakes. The generic
    // fakes go in first and the four with results of their own then replace theirs.
    static void Install()
    {
        calls.clear();
        maxTexture = 1024;
        error = GL_NO_ERROR;
        nextName = 1;
// KR_GL_FUNCTIONS expands this once per table entry. The lambda's parameter types are deduced from
// the pointer it is assigned to, so params stays unused. ret() is a zero value, and is also valid
// when ret is void.
#define KR_FAKE(ret, name, params)                                                                                     \
    krGl.name = [](auto... args) -> ret {                                                                              \
        Log(#name, args...);                                                                                           \
        return ret();                                                                                                  \
    };
        KR_GL_FUNCTIONS(KR_FAKE)
#undef KR_FAKE
        krGl.GetIntegerv = [](GLenum what, GLint* v) {
            Log("GetIntegerv", what);
            *v = maxTexture;
        };
        krGl.GenTextures = [](GLsizei n, GLuint* names) {
            Log("GenTextures", n);
            // Names count up from 1 and are not reused before the next Install; 0 is left out
            // because OpenGL keeps it for the default texture.
            for (GLsizei i = 0; i < n; ++i) names[i] = nextName++;
        };
        // Unlike a real driver, reading the error does not clear it: it is reported until a test
        // or Install changes it.
        krGl.GetError = []() -> GLenum {
            Log("GetError");
            return error;
        };
        krGl.ClipPlane = [](GLenum plane, const GLdouble* eq) {
            Log("ClipPlane", plane);
            // The equation comes through a pointer, which the log leaves out, so its values are
            // copied here. There is room for the first four planes only.
            for (int i = 0; i < 4; ++i) planes[plane - GL_CLIP_PLANE0][i] = eq[i];
        };
    }
};
std::vector<Call> GlLog::calls;
GLint GlLog::maxTexture;
GLenum GlLog::error;
GLuint GlLog::nextName;
GLdouble GlLog::planes[4][4];

// Logging the swap beside the OpenGL calls lets tests check where it falls among them.
void noSwap()
{
    GlLog::Log("SwapBuffers");
}

// An engine on an OpenGL screen of the fake table.
class GlEngine : public EngineTest {
protected:
    // Rectangles include their last column and row, so (0, 0, 63, 47) covers the whole 64 x 48
    // screen and Open makes no second Init call.
    void SetUp() override { Open(64, 48, KrRect(0, 0, 63, 47)); }
    void Open(int w, int h, const KrRect& window)
    {
        GlLog::Install();
        // The old engine goes before the surface it was built on is replaced.
        engine.reset();
        surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
        // The flag has to be set before the engine is constructed, since the constructor already
        // does the screen set-up.
        surface->flags |= SDL_OPENGL;
        engine.reset(new KrSpriteEngine(surface.get()));
        engine->display.swapBuffers = noSwap;
        // For a smaller window the screen is set up a second time, so the log then holds the calls
        // of both set-ups.
        if (window != KrRect(0, 0, w - 1, h - 1)) engine->Init(window, surface.get());
    }
    // The engine, whose nodes use the resources, goes before them. The table is emptied last, so
    // that calls made while textures are released still find the fakes.
    void TearDown() override
    {
        engine.reset();
        sprites.clear();
        canvases.clear();
        KrTexture::FlushAll();
        krGl = KrGlFunctions();
    }
    // Makes a one-frame sprite of a single colour by writing it in the sprite format and reading
    // it back. The fixture owns the result, so the pointer is good until TearDown.
    KrSpriteResource* Sprite(int w, int h)
    {
        ReaderSettingsScope settings;
        SpritePicture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p.set(x, y, 10, 20, 30);
        sprites.push_back(readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p)))));
        return sprites.back().get();
    }
    std::vector<std::unique_ptr<KrSpriteResource>> sprites;
    std::vector<std::unique_ptr<KrCanvasResource>> canvases;
};

}  // namespace

TEST(GlTexture, LayoutSizesAndCoordinates)
{
    // Unscaled sizes are the image plus a border pixel on each side, rounded up to a power of two:
    // 100 + 2 gives 128, 62 + 2 stays 64, 63 + 2 gives 128. Coordinates skip the border, so the
    // right edge is (1 + 100) / 128; trimming takes two pixels off the width and height, giving 99
    // / 128. If either bordered side exceeds the maximum, as 1023 + 2 does, both sides become the
    // maximum and there is no border.
    const struct {
        int w, h, max;
        bool trim;
        int tw, th;
        bool scaled;
        float l, t, r, b;
        KrRect rect;
    } cases[] = {
        {100, 50, 1024, false, 128, 64, false, 1 / 128.f, 1 / 64.f, 101 / 128.f, 51 / 64.f, KrRect(1, 1, 100, 50)},
        {100, 50, 1024, true, 128, 64, false, 1 / 128.f, 1 / 64.f, 99 / 128.f, 49 / 64.f, KrRect(1, 1, 98, 48)},
        {63, 63, 1024, false, 128, 128, false, 1 / 128.f, 1 / 128.f, 64 / 128.f, 64 / 128.f, KrRect(1, 1, 63, 63)},
        {62, 1, 1024, false, 64, 4, false, 1 / 64.f, 1 / 4.f, 63 / 64.f, 2 / 4.f, KrRect(1, 1, 62, 1)},
        {2000, 100, 1024, false, 1024, 1024, true, 0, 0, 1, 1, KrRect(0, 0, 1023, 1023)},
        {1022, 1023, 1024, false, 1024, 1024, true, 0, 0, 1, 1, KrRect(0, 0, 1023, 1023)},
    };
    for (const auto& c : cases) {
        const KrTextureLayout l = KrTexture::Layout(c.w, c.h, c.max, c.trim);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.trim ? " trimmed" : "");
        EXPECT_EQ(l.width, c.tw) << what;
        EXPECT_EQ(l.height, c.th) << what;
        EXPECT_EQ(l.scaled, c.scaled) << what;
        EXPECT_FLOAT_EQ(l.left, c.l) << what;
        EXPECT_FLOAT_EQ(l.top, c.t) << what;
        EXPECT_FLOAT_EQ(l.right, c.r) << what;
        EXPECT_FLOAT_EQ(l.bottom, c.b) << what;
        EXPECT_EQ(l.rect, c.rect) << what;
    }
}

TEST(GlTexture, PixelsGetARepeatedBorderOrAreShrunk)
{
    // 2 x 2 BGRA pixels a b / c d: a 4 x 4 texture with every edge repeated.
    const uint8_t image[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const KrTextureLayout l = KrTexture::Layout(2, 2, 1024, false);
    // The buffer below is sized for a 4 x 4 texture, so another layout must stop the test before
    // Fill writes.
    ASSERT_EQ(l.width, 4);
    // 99 occurs nowhere in the image, so a byte that Fill leaves out shows up as a mismatch.
    std::vector<uint8_t> out(4 * 4 * 4, 99);
    KrTexture::Fill(image, 2, 2, l, out.data());
    // Each texture pixel names the image pixel it holds (RGBA of a..d).
    const int a[4] = {3, 2, 1, 4}, b[4] = {7, 6, 5, 8}, c[4] = {11, 10, 9, 12}, d[4] = {15, 14, 13, 16};
    const int* expected[4][4] = {{a, a, b, b}, {a, a, b, b}, {c, c, d, d}, {c, c, d, d}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(out[size_t(y * 4 + x) * 4 + size_t(k)], expected[y][x][k]) << x << "," << y;

    // Four columns into a largest texture of 2: every other column, row 0 twice.
    const uint8_t row[] = {1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 0, 9, 4, 0, 0, 9};
    // 4 + 2 is more than 2, so the layout is scaled to 2 x 2. Texture columns 0 and 1 take image
    // columns 0 and 2, whose blue values are 1 and 3.
    const KrTextureLayout s = KrTexture::Layout(4, 1, 2, false);
    ASSERT_TRUE(s.scaled);
    std::vector<uint8_t> shrunk(2 * 2 * 4);
    KrTexture::Fill(row, 4, 1, s, shrunk.data());
    EXPECT_EQ(shrunk, (std::vector<uint8_t>{0, 0, 1, 9, 0, 0, 3, 9, 0, 0, 1, 9, 0, 0, 3, 9}));
}

TEST_F(GlEngine, InitSetsTheScreenUpAndAFrameDrawsTheTree)
{
    // These calls come from the constructor alone. The whole list is compared, so an added,
    // missing or moved call fails.
    EXPECT_EQ(GlLog::Names(),
              (std::vector<std::string>{"Viewport", "ClearColor", "ClearDepth", "ShadeModel", "MatrixMode",
                                        "LoadIdentity", "Ortho", "MatrixMode", "LoadIdentity", "Translatef",
                                        "MatrixMode", "Clear", "Enable", "Enable", "BlendFunc", "Hint", "Disable"}));
    // Top 0 and bottom 48 make y run downwards as on the surface. The wide depth range leaves room
    // for tree orders, which are used as depth.
    EXPECT_EQ(GlLog::Named("Ortho")[0]->args, (std::vector<double>{0, 64, 48, 0, -50000, 50000}));
    // The shift moves whole coordinates off pixel boundaries, so that lines and filled quads land
    // on the intended pixels.
    EXPECT_EQ(GlLog::Named("Translatef")[0]->args, (std::vector<double>{0.375, 0.375, 0}));

    KrSprite* s = new KrSprite(Sprite(3, 2));
    // Positions are fixed point with 2048 to the pixel, so this is (5, 6).
    s->SetPos(5 * 2048, 6 * 2048);
    Tree()->AddNode(s, nullptr);
    GlLog::calls.clear();
    engine->Draw();
    // Clear, the background quad, then the sprite's texture made and drawn.
    const std::vector<std::string> names = GlLog::Names();
    ASSERT_GE(names.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8),
              (std::vector<std::string>{"Clear", "BindTexture", "Color4f", "Begin", "Vertex3i", "Vertex3i", "Vertex3i",
                                        "Vertex3i"}));
    EXPECT_EQ(GlLog::Named("Vertex3i")[2]->args, (std::vector<double>{64, 48, 0}));
    EXPECT_EQ(GlLog::Named("GenTextures").size(), 1u);
    // 3 + 2 rounds up to 8, and 2 + 2 is already 4.
    EXPECT_EQ(GlLog::Named("TexImage2D")[0]->args,
              (std::vector<double>{GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(GlLog::Named("ClipPlane").size(), 0u);
    EXPECT_EQ(GlLog::Names().back(), "SwapBuffers");
    // The quad spans the bounds, right and bottom edges one past, at the
    // image's tree order as depth.
    const auto v = GlLog::Named("Vertex3f");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0]->args, (std::vector<double>{5, 6, double(s->TreeOrder())}));
    // 5 + 3 and 6 + 2 are both 8. The matching texture corner is one border pixel plus the image:
    // (1 + 3) / 8 and (1 + 2) / 4.
    EXPECT_EQ(v[2]->args, (std::vector<double>{8, 8, double(s->TreeOrder())}));
    EXPECT_EQ(GlLog::Named("TexCoord2f")[2]->args, (std::vector<double>{4 / 8., 3 / 4.}));

    // The next frame draws the same texture again.
    GlLog::calls.clear();
    engine->Draw();
    EXPECT_EQ(GlLog::Named("GenTextures").size(), 0u);
    // The quad is drawn again although nothing in the tree has changed.
    EXPECT_EQ(GlLog::Named("Vertex3f").size(), 4u);
}

// Shown rectangles on an OpenGL screen: the buffers are swapped, and the
// surface is neither updated nor flipped.
TEST_F(GlEngine, ShowingRectanglesSwapsTheBuffers)
{
    engine->display.updateRects = DisplayLog::Update;
    engine->display.flip = DisplayLog::Flip;
    DisplayLog::Reset();
    GlLog::calls.clear();
    engine->UpdateScreen(KrRectList{KrRect(1, 2, 10, 20)});
    EXPECT_EQ(GlLog::Names(), (std::vector<std::string>{"SwapBuffers"}));
    EXPECT_TRUE(DisplayLog::updates.empty());
    EXPECT_EQ(DisplayLog::flips, 0);
}

TEST_F(GlEngine, AWindowSmallerThanTheScreenClipsTheFrame)
{
    Open(64, 48, KrRect(4, 2, 59, 39));
    GlLog::calls.clear();
    engine->Draw();
    const std::vector<std::string> names = GlLog::Names("ClipPlane");
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ClipPlane"), 4);
    EXPECT_EQ(GlLog::Named("Disable").size(), 4u);
    // A plane keeps points where ax + by + cz + d is at least 0. The first keeps x from 4, the
    // second x up to 60, one past the window's last column 59; rows 2 to 39 give 2 and 40
    // likewise.
    const GLdouble expected[4][4] = {{1, 0, 0, -4}, {-1, 0, 0, 60}, {0, 1, 0, -2}, {0, -1, 0, 40}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(GlLog::planes[i][k], expected[i][k]) << i << "," << k;
    // Planes are turned off before the buffers are swapped.
    EXPECT_EQ(names[names.size() - 2], "Disable");
}

TEST_F(GlEngine, QuadStateFollowsTheColourFilter)
{
    KrTextureRecord* record = KrTexture::Create(std::vector<uint8_t>(4, 255).data(), 1, 1, false);
    ASSERT_NE(record, nullptr);
    // In the table below, multipliers and addends are divided by 255: 51 gives 0.2 and 102 gives
    // 0.4. With an addend the colour carries the addends instead, so the green multiplier of 102
    // does not appear in it.
    KrColorFilter tint, addend;
    tint.m[KR_RED] = 51;
    tint.SetAlpha(102);
    tint.UpdateFlags();
    addend.b[KR_GREEN] = 51;
    addend.m[KR_GREEN] = 102;
    addend.UpdateFlags();
    const struct {
        const char* what;
        KrColorFilter filter;
        bool linear;
        GLenum mode;
        std::vector<double> colour;
        GLint filtering;
    } cases[] = {
        {"white", KrColorFilter(), false, GL_REPLACE, {1, 1, 1, 1}, GL_NEAREST},
        {"tint", tint, true, GL_MODULATE, {0.2, 1, 1, 0.4}, GL_LINEAR},
        {"addend", addend, false, GL_BLEND, {0, 0.2, 0, 1}, GL_NEAREST},
    };
    for (const auto& c : cases) {
        GlLog::calls.clear();
        KrTexture::DrawQuad(record->texture, c.linear, c.filter);
        const auto env = GlLog::Named("TexEnvi");
        ASSERT_EQ(env.size(), 1u) << c.what;
        EXPECT_EQ(env[0]->args[2], c.mode) << c.what;
        const auto colour = GlLog::Named("Color4f")[0]->args;
        // The colours pass through float, so 0.2 does not come back as the same double.
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(colour[i], c.colour[i], 1e-6) << c.what << " " << i;
        EXPECT_EQ(GlLog::Named("TexParameteri")[0]->args[2], c.filtering) << c.what;
    }
    // A driver without edge clamping gets plain clamping.
    GlLog::calls.clear();
    // The fake goes on reporting this error, so DrawQuad sees it whenever it asks.
    GlLog::error = GL_INVALID_ENUM;
    KrTexture::DrawQuad(record->texture, false, KrColorFilter());
    const auto params = GlLog::Named("TexParameteri");
    ASSERT_EQ(params.size(), 6u);
    EXPECT_EQ(params[5]->args[2], GL_CLAMP);
    // No node or resource owns this texture, so the test releases it itself.
    KrTexture::Release(record);
}

TEST_F(GlEngine, TexturesLiveUntilTheirPixelsChangeOrTheScreenIsMadeAgain)
{
    KrSprite* s = new KrSprite(Sprite(3, 2));
    canvases.emplace_back(new KrCanvasResource("c", 20, 20));
    KrCanvas* c = new KrCanvas(canvases.back().get());
    c->SetPos(10 * 2048, 0);
    KrBox* box = new KrBox(5, 4, 0xFF00FF00, KR_BOX_OUTLINE);
    box->SetPos(40 * 2048, 20 * 2048);
    Tree()->AddNode(s, nullptr);
    Tree()->AddNode(c, nullptr);
    Tree()->AddNode(box, nullptr);
    // The count is shared by the whole program, so later checks compare with this starting value
    // instead of zero.
    const int live = KrTexture::LiveCount();
    engine->Draw();
    // One for the sprite and one for the canvas; the box is drawn without a texture.
    EXPECT_EQ(KrTexture::LiveCount(), live + 2);
    EXPECT_EQ(GlLog::Named("GenTextures").size(), 2u);
    EXPECT_EQ(GlLog::Named("Begin").back()->args[0], GL_LINE_LOOP);
    // An outline runs through the box's own edge pixels, so its last row is 20 + 4 - 1 = 23, not
    // one past as for a textured quad.
    EXPECT_EQ(GlLog::Named("Vertex3i").back()->args, (std::vector<double>{40, 23, double(box->TreeOrder())}));

    // Changed pixels drop the canvas's texture; the next frame makes it again.
    canvases.back()->Refresh();
    // The texture goes at once, before another frame is drawn.
    EXPECT_EQ(KrTexture::LiveCount(), live + 1);
    GlLog::calls.clear();
    engine->Draw();
    EXPECT_EQ(GlLog::Named("GenTextures").size(), 1u);

    // A new OpenGL screen releases them all, and they are made again.
    GlLog::calls.clear();
    engine->Init(KrRect(0, 0, 63, 47), surface.get());
    EXPECT_EQ(KrTexture::LiveCount(), live);
    EXPECT_EQ(KrTexture::RegisteredCount(), 0);
    EXPECT_EQ(GlLog::Named("DeleteTextures").size(), 2u);
    engine->Draw();
    EXPECT_EQ(GlLog::Named("GenTextures").size(), 2u);
    EXPECT_EQ(KrTexture::LiveCount(), live + 2);

    // A scaled canvas is drawn, filtered linearly; nothing else is.
    auto linear = [] {
        // Counts over whatever the log holds now, so clear it before the frame to be measured.
        int n = 0;
        for (const Call* p : GlLog::Named("TexParameteri")) n += p->args[2] == GL_LINEAR;
        return n;
    };
    EXPECT_EQ(linear(), 0);
    // 4096 is twice the fixed-point one of 2048, so the canvas is drawn at double size.
    c->SetScale(4096, 4096);
    GlLog::calls.clear();
    engine->Draw();
    // One setting for shrinking and one for enlarging, both for the canvas.
    EXPECT_EQ(linear(), 2);
    // Vertices 0 to 3 are the sprite's and 4 to 7 the canvas's, so 6 is the canvas's far corner:
    // 10 + 20 * 2 = 50 and 0 + 20 * 2 = 40.
    EXPECT_EQ(GlLog::Named("Vertex3f")[6]->args, (std::vector<double>{50, 40, double(c->TreeOrder())}));
}
