// A scene of sprites drawn by the engine on a real X screen at 16- and
// 24-bit depth, read back from the X server and compared pixel by pixel
// with an image computed here from the blending formulas.
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include <memory>
#include "../sprite/sprite_data.h"
#include "sprite/engine.h"
#include "sprite/node.h"
#include "screen_depths.h"
#include "xvfb_server.h"

namespace {

// Draws one scene twice and expects equal pixels: once by the engine through SDL onto a private X
// server, whose screen is read back, and once by Reference with plain integer arithmetic. Both
// sides use the same picture builders, but positions, colour filters and stacking order are
// written out separately in drawScene and must be changed together. The comparison runs after the
// first full draw and again after one sprite has moved, at both screen depths.
const int W = 96, H = 64;

// One sprite of the scene as the reference sees it.
struct Layer {
    SpritePicture pic;
    int x, y;      // screen position of the frame's top-left pixel
    bool repeatX;  // repeated along x with the frame width as period
    uint8_t m[3];  // composite multipliers blue, green, red
    int alpha;     // composite alpha
    bool drawn;
};

// Whether the run holding (x, y) has a pixel whose alpha is not 255.
bool runHasAlpha(const SpritePicture& p, int x, int y)
{
    // Only four-byte pixels carry an alpha; the other formats count as opaque.
    if (p.bpp != 4) return false;
    int a = x, b = x;
    while (a > 0 && p.isCovered(a - 1, y)) --a;
    while (b + 1 < p.width && p.isCovered(b + 1, y)) ++b;
    // One translucent pixel decides for the whole run: in row 5 of translucent() the first ten
    // pixels are opaque, yet they take the alpha path because of those to their right.
    for (int i = a; i <= b; ++i)
        if (p.at(i, y)[3] != 255) return true;
    return false;
}

// The screen in the target's own pixel values, layer over layer.
class Reference {
public:
    Reference(int bpp, uint8_t b, uint8_t g, uint8_t r) : bpp(bpp), px(size_t(W) * H, Pack(b, g, r)) {}

    // Layers must be painted from back to front, since each one blends with what is already there.
    void Paint(const Layer& L)
    {
        if (!L.drawn) return;
        bool colour = L.m[0] != 255 || L.m[1] != 255 || L.m[2] != 255;
        bool identity = !colour && L.alpha == 255;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int fx = x - L.x, fy = y - L.y;
                // The second modulo keeps the column in range left of the sprite too: -3 with
                // width 16 gives 13.
                if (L.repeatX) fx = ((fx % L.pic.width) + L.pic.width) % L.pic.width;
                if (fx < 0 || fy < 0 || fx >= L.pic.width || fy >= L.pic.height || !L.pic.isCovered(fx, fy)) continue;
                const uint8_t* s = L.pic.at(fx, fy);
                int c[3] = {s[0], s[1], s[2]}, sa = L.pic.bpp == 4 ? s[3] : 255;
                uint32_t& p = px[size_t(y) * W + x];
                if (L.pic.bpp == 2) {
                    uint32_t v = uint32_t((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3);
                    if (identity) {  // the straight copies of each depth
                        // Widening to 32 bits sets low bits: a channel of 200 is stored as 25 and
                        // comes back as 25 * 8 + 3 = 203. A six-bit channel gets only its lowest
                        // bit set.
                        p = bpp == 16 ? v
                                      : ((((v >> 11) << 3) | 3) << 16 | ((((v >> 5) & 63) << 2) | 1) << 8 |
                                         (((v & 31) << 3) | 3));
                        continue;
                    }
                    c[2] = int(v >> 11) << 3, c[1] = int((v >> 5) & 63) << 2, c[0] = int(v & 31) << 3;
                }
                bool segAlpha = runHasAlpha(L.pic, fx, fy);
                // Blending with weight 0 would not leave the target alone: 96 * 255 >> 8 is 95.
                if (segAlpha && identity && sa == 0) continue;
                int d[3];
                Unpack(p, d);
                int out[3];
                for (int i = 0; i < 3; ++i) {
                    // A multiplier of 255 is not neutral once another channel is filtered: 230 *
                    // 255 / 256 = 229.
                    int f = colour ? c[i] * L.m[i] / 256 : c[i];
                    // In a run with alpha the two alphas are combined: pixel 128 under layer 125
                    // gives 128 * 125 >> 8 = 62. An opaque run uses the layer's alpha alone.
                    int w = segAlpha ? (identity ? sa : (sa * L.alpha) >> 8) : L.alpha;
                    // Opaque pixels of an unfiltered layer are copied, because a blend with weight
                    // 255 would turn 200 into 199.
                    bool blend = segAlpha ? (!identity || sa != 255) : L.alpha != 255;
                    out[i] = blend ? (f * w + d[i] * (255 - w)) >> 8 : f;
                }
                // At 16 bits the low bits are lost here, so the next layer blends with the
                // shortened value, as it would on the screen.
                p = Pack(uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2]));
            }
    }
    uint32_t At(int x, int y) const { return px[size_t(y) * W + x]; }

private:
    uint32_t Pack(uint8_t b, uint8_t g, uint8_t r) const
    {
        return bpp == 16 ? uint32_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3) : uint32_t(r << 16 | g << 8 | b);
    }
    void Unpack(uint32_t p, int* d) const
    {
        if (bpp == 16) {
            d[2] = int((p >> 11) & 31) << 3, d[1] = int((p >> 5) & 63) << 2, d[0] = int(p & 31) << 3;
        } else {
            d[2] = int(p >> 16) & 255, d[1] = int(p >> 8) & 255, d[0] = int(p) & 255;
        }
    }
    // Must stay declared before px: the constructor fills px through Pack, which reads bpp.
    int bpp;
    std::vector<uint32_t> px;
};

SpritePicture strip()
{
    SpritePicture p(16, 8, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) p.set(x, y, uint8_t(x * 16), uint8_t(y * 32), 200);
    return p;
}

// The corner where x + y is at most 3 stays uncovered. The cap at 250 keeps the last pixel, 38 * 7
// = 266, from wrapping round in a byte.
SpritePicture translucent()
{
    SpritePicture p(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (x + y > 3) p.set(x, y, 255, uint8_t(128 + x), 0, uint8_t(x < 10 ? 255 : std::min(250, (x + y) * 7)));
    return p;
}

SpritePicture rgbBlock()
{
    SpritePicture p(24, 12, 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) p.set(x, y, uint8_t(10 * x), 250, uint8_t(20 * y));
    return p;
}

// The holes split a row into runs of four pixels, with alpha 128 in the left half and 255 in the
// right, so one picture exercises both kinds of run.
SpritePicture checker()
{
    SpritePicture p(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (((x / 4) + (y / 4)) % 2 == 0) p.set(x, y, 240, 30, uint8_t(16 * y), uint8_t(x < 8 ? 128 : 255));
    return p;
}

// The picture goes through the sprite writer and reader. An offset of -2 moves the frame two
// pixels up and left of the sprite's position.
std::unique_ptr<KrSpriteResource> resourceOf(const SpritePicture& p, int32_t ox = 0, int32_t oy = 0)
{
    ReaderSettingsScope settings;
    return readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p, ox, oy))));
}

KrColorFilter filter(uint8_t mb, uint8_t mg, uint8_t mr, uint8_t alpha)
{
    KrColorFilter f;
    f.m[0] = mb, f.m[1] = mg, f.m[2] = mr;
    f.SetAlpha(alpha);
    f.UpdateFlags();
    return f;
}

// The ASSERT macros return from the function they stand in, which therefore has to return void.
void drawScene(int depth)
{
    XvfbServer server(W, H, depth);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    // SDL opens the display in SDL_Init, so the variable must be set before it.
    setenv("DISPLAY", server.Display().c_str(), 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Surface* screen = SDL_SetVideoMode(W, H, 0, SDL_SWSURFACE);  // the display's own depth
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    SDL_ShowCursor(SDL_DISABLE);  // the server would paint it into the picture
    // A screen of depth 24 may report 24 or 32 bits per pixel; both pass as 32 here.
    ASSERT_EQ(screen->format->BitsPerPixel == 16 ? 16 : 32, depth == 16 ? 16 : 32);

    // The sprites point to these resources, so they are declared outside the engine's block and
    // outlive it.
    auto stripRes = resourceOf(strip());
    auto transRes = resourceOf(translucent());
    auto rgbRes = resourceOf(rgbBlock(), -2, -2);
    auto checkRes = resourceOf(checker());
    {
        KrSpriteEngine engine(screen);
        uint32_t fill = 0xFF204060;
        engine.FillBackground(&fill);
        KrNodeTree* tree = engine.Tree();

        KrSprite* s = new KrSprite(stripRes.get());
        // 2048 units make one pixel; the strip starts five pixels left of the screen.
        s->SetPos(-5 * 2048, 4 * 2048);
        s->SetInfinite(KrSprite::INFINITE_X);
        tree->AddNode(s, nullptr);
        KrSprite* b = new KrSprite(transRes.get());
        b->SetPos(30 * 2048, 15 * 2048);
        b->SetZDepth(1);
        tree->AddNode(b, nullptr);
        KrSprite* c = new KrSprite(rgbRes.get());
        c->SetPos(42 * 2048, 22 * 2048);
        c->SetZDepth(2);
        c->SetColor(filter(255, 128, 64, 255));
        tree->AddNode(c, nullptr);
        // Has no picture of its own but passes position and alpha on to its child: 5 + 10 = 15 for
        // x, and 160 * 200 / 255 = 125 for alpha.
        KrImNode* group = new KrImNode;
        group->SetPos(5 * 2048, 0);
        group->SetZDepth(3);
        group->SetColor(filter(255, 255, 255, 200));
        tree->AddNode(group, nullptr);
        KrSprite* d = new KrSprite(checkRes.get());
        d->SetPos(10 * 2048, 30 * 2048);
        d->SetColor(filter(200, 255, 255, 160));
        tree->AddNode(d, group);
        KrSprite* hidden = new KrSprite(checkRes.get());
        hidden->SetPos(60 * 2048, 40 * 2048);
        // The reference has no layer for this sprite, so if it were drawn its pixels would count
        // as wrong.
        hidden->SetVisible(KR_DONT_DRAW_ONLY);
        tree->AddNode(hidden, nullptr);

        const int bpp = depth == 16 ? 16 : 32;
        auto expectScreen = [&](int bx, const char* when) {
            // Built anew for each check, so traces the sprite leaves at its old place show up as
            // differences.
            Reference ref(bpp, 0x60, 0x40, 0x20);
            ref.Paint({strip(), -5, 4, true, {255, 255, 255}, 255, true});
            ref.Paint({translucent(), bx, 15, false, {255, 255, 255}, 255, true});
            ref.Paint({rgbBlock(), 40, 20, false, {255, 128, 64}, 255, true});
            ref.Paint({checker(), 15, 30, false, {200, 255, 255}, 160 * 200 / 255, true});
            XvfbServer::Shot shot;
            ASSERT_TRUE(server.Screenshot(&shot));
            ASSERT_EQ(shot.width, W);
            ASSERT_EQ(shot.bitsPerPixel, bpp);
            // Bits above the colour channels are not compared.
            uint32_t mask = bpp == 16 ? 0xFFFF : 0xFFFFFF;
            int wrong = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if ((shot.Pixel(x, y) & mask) != ref.At(x, y) && wrong++ < 5)
                        ADD_FAILURE() << when << " at " << x << "," << y << ": " << std::hex << shot.Pixel(x, y)
                                      << " want " << ref.At(x, y);
            EXPECT_EQ(wrong, 0) << when;
        };
        engine.Draw();
        expectScreen(30, "first frame");
        // Only the dirty areas are redrawn when one sprite moves.
        b->SetPos(52 * 2048, 15 * 2048);
        KrRectList shown;
        engine.Draw(&shown);
        EXPECT_GE(shown.size(), 1u);
        expectScreen(52, "after a move");
    }
    // Comes after the engine's block has ended, and lets the next depth start SDL afresh on its
    // own server.
    SDL_Quit();
}

}  // namespace

class Screenshot : public ::testing::TestWithParam<int> {};

TEST_P(Screenshot, Scene)
{
    drawScene(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, Screenshot, screenDepths, depthName);
