// The changed-area map under the dirty list, the index of the images to
// draw, and frames drawn through them against a plain redraw of every dirty
// rectangle.
#include "engine_fixture.h"
#include <algorithm>
#include <random>
#include "sprite/bounds_grid.h"
#include "sprite/box.h"
#include "sprite/sprite.h"
#include "sprite_data.h"

namespace {

std::vector<KrRect> split(KrDirtyArea& area, const KrRect& r)
{
    std::vector<KrRect> out;
    area.Split(r, &out);
    return out;
}

void expectRects(const std::vector<KrRect>& got, const std::vector<KrRect>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "rect " << i << ": " << got[i].xmin << "," << got[i].ymin << " " << got[i].xmax
                                   << "," << got[i].ymax;
    }
}

}  // namespace

TEST(DirtyArea, SplitsIntoMarkedTilesAndForgetsWholeTilesOnly)
{
    KrDirtyArea area;
    const KrRect window(0, 0, 61, 29);  // tiles 8 x 4; the last column and row reach past it
    area.SetWindow(window);
    expectRects(split(area, window), {window});  // a new map is all marked
    area.Forget(window);
    EXPECT_TRUE(split(area, window).empty());

    area.Mark(KrRect(10, 5, 20, 6));   // tile columns 1-2, row 1
    area.Mark(KrRect(9, 9, 12, 10));   // column 1, row 2: a different run, a second rectangle
    area.Mark(KrRect(40, 9, 47, 14));  // column 5, rows 2-3: one rectangle over two rows
    expectRects(split(area, window), {KrRect(8, 4, 23, 7), KrRect(8, 8, 15, 11), KrRect(40, 8, 47, 15)});
    // Clipped to the rectangle asked about.
    expectRects(split(area, KrRect(12, 0, 44, 9)), {KrRect(12, 4, 23, 7), KrRect(12, 8, 15, 9), KrRect(40, 8, 44, 9)});

    // Tiles only partly inside a redrawn rectangle stay marked.
    area.Forget(KrRect(0, 0, 19, 11));
    expectRects(split(area, window), {KrRect(16, 4, 23, 7), KrRect(40, 8, 47, 15)});
    // At the window's edge a tile that reaches past it counts as inside.
    area.Mark(KrRect(58, 26, 61, 29));
    area.Forget(KrRect(32, 8, 61, 29));
    expectRects(split(area, window), {KrRect(16, 4, 23, 7)});

    // Mostly marked: the rectangle itself.
    area.Mark(KrRect(0, 0, 55, 29));
    expectRects(split(area, window), {window});
}

TEST(BoundsGrid, FindsEveryImageMeetingAnAreaOnce)
{
    // Cells of 64 x 32: columns 0-63, 64-127, 128-191, 192-199; rows 0-31,
    // 32-63, 64-95, 96-99. Bounds larger than a cell are listed apart.
    const KrRect window(0, 0, 199, 99);
    const std::vector<KrRect> bounds = {
        KrRect(-50, -50, 250, 150),  // every cell
        KrRect(10, 20, 40, 40),      // rows 0 and 1
        KrRect(10, 33, 40, 70),      // rows 1 and 2
        KrRect(300, 10, 320, 20),    // outside the window
        KrRect(),                    // empty
        KrRect(60, 95, 70, 96),      // columns 0 and 1, rows 2 and 3
        KrRect(0, 0, 0, 0),          // one pixel
        KrRect(60, 40, 70, 50),      // columns 0 and 1
        KrRect(120, 60, 183, 91),    // as large as a cell, over four
        KrRect(120, 60, 184, 91),    // wider than a cell
    };
    KrBoundsGrid index;
    index.Build(bounds, window);
    struct Case {
        KrRect area;
        std::vector<int> found;
    } cases[] = {
        {window, {0, 1, 2, 5, 6, 7, 8, 9}},  {KrRect(0, 0, 9, 9), {0, 6}},
        {KrRect(184, 91, 199, 99), {0, 9}},  {KrRect(183, 64, 183, 64), {0, 8, 9}},
        {KrRect(30, 30, 50, 40), {0, 1, 2}},  // over two rows, image 1 in both
        {KrRect(50, 45, 100, 55), {0, 7}},    // over two columns, image 7 in both
        {KrRect(41, 41, 59, 94), {0}},       {KrRect(65, 96, 65, 96), {0, 5}},
        {KrRect(11, 71, 39, 99), {0}},
    };
    std::vector<int> found;
    auto findSorted = [&](const KrRect& area) {
        index.FindMeeting(area, &found);
        std::sort(found.begin(), found.end());
    };
    for (const Case& c : cases) {
        findSorted(c.area);
        EXPECT_EQ(found, c.found) << c.area.xmin << "," << c.area.ymin;
    }

    // Against a plain test of every image, on random bounds and areas.
    std::mt19937 rng(7);
    const KrRect screen(0, 0, 319, 239);
    std::vector<KrRect> many;
    for (int i = 0; i < 301; ++i) {
        const int x = int(rng() % 360) - 20, y = int(rng() % 280) - 20;
        many.push_back(KrRect(x, y, x + int(rng() % (i % 10 ? 40 : 300)), y + int(rng() % (i % 10 ? 40 : 300))));
    }
    index.Build(many, screen);
    for (int k = 0; k < 200; ++k) {
        KrRect area(int(rng() % 320), int(rng() % 240), 0, 0);
        area.xmax = std::min(319, area.xmin + int(rng() % 80));
        area.ymax = std::min(239, area.ymin + int(rng() % 80));
        std::vector<int> want;
        for (size_t i = 0; i < many.size(); ++i)
            if (many[i].Intersect(area)) want.push_back(int(i));
        findSorted(area);
        ASSERT_EQ(found, want) << "area " << k;
    }
}

namespace {

// An engine screen of 320 x 240 at 16 or 32 bits, with a second surface of
// the same format that a test draws its expected picture on.
class ReferenceDrawing : public EngineTest {
protected:
    void MakeScreens(int depth)
    {
        if (depth == 16)
            Make(320, 240, 16, 0xF800, 0x07E0, 0x001F);
        else
            Make(320, 240, 32, 0xFF0000, 0xFF00, 0xFF);
        reference.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, surface->format->BitsPerPixel,
                                             surface->format->Rmask, surface->format->Gmask, surface->format->Bmask,
                                             0));
        target.reset(new KrPaintTarget(reference.get()));
    }

    // The engine's fill colour in the reference surface's format.
    Uint32 ReferenceFill()
    {
        uint32_t c = engine->FillColour();
        return SDL_MapRGB(reference->format, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }

    // The first pixel where the screen and the reference differ, or none.
    ::testing::AssertionResult SameAsReference()
    {
        const int bpp = surface->format->BytesPerPixel;
        for (int y = 0; y < surface->h; ++y) {
            const uint8_t* a = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
            const uint8_t* b = static_cast<uint8_t*>(reference->pixels) + y * reference->pitch;
            for (int x = 0; x < surface->w; ++x)
                if (std::memcmp(a + x * bpp, b + x * bpp, size_t(bpp)) != 0)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> reference{nullptr, SDL_FreeSurface};
    std::unique_ptr<KrPaintTarget> target;
};

// Frames drawn by the engine beside the same frames drawn the plain way on
// a second surface: every shown rectangle cleared and walked on its own.
class AreaDrawing : public ReferenceDrawing {
protected:
    void SetUp() override { MakeScreens(depth); }
    void RunScene();

    // One frame both ways; the first pixel that differs, or none.
    ::testing::AssertionResult DrawBoth()
    {
        KrRectList shown;
        engine->Draw(&shown);
        const Uint32 fill = ReferenceFill();
        KrImNode* root = Tree()->Root();
        for (const KrRect& r : shown) {
            if (engine->FillsBackground()) {
                SDL_Rect sr = {Sint16(r.xmin), Sint16(r.ymin), Uint16(r.Width()), Uint16(r.Height())};
                SDL_FillRect(reference.get(), &sr, fill);
            }
            if (!root->SubtreeBounds().IsEmpty() && root->SubtreeBounds().Intersect(r))
                Tree()->DrawWalk(r, root, target.get());
        }
        return SameAsReference();
    }

    int depth = 32;
};

class AreaDrawing16 : public AreaDrawing {
public:
    AreaDrawing16() { depth = 16; }
};

// Translucent and opaque blocks in two layers and a few boxes; each frame
// moves some of them (now and then nearly all, so the list overflows),
// hides, shows, restacks, adds and deletes a few, and sometimes changes
// the fill.
void AreaDrawing::RunScene()
{
    KrNodeTree* tree = Tree();
    std::mt19937 rng(5);
    std::vector<KrImNode*> layers = {new KrImNode, new KrImNode};
    for (KrImNode* l : layers) tree->AddNode(l, nullptr);
    layers[1]->SetPos(3 * KR_FIXED_ONE, -2 * KR_FIXED_ONE);
    std::vector<KrImage*> images;
    auto addImage = [&] {
        KrImage* img;
        int kind = int(rng() % 20);
        if (kind == 0)
            img = new KrBox(int(5 + rng() % 20), int(5 + rng() % 20), 0x80FF8000u, int(rng() % 3));
        else
            img = new SolidImage(int(2 + rng() % 30), int(2 + rng() % 30), uint8_t(rng()), uint8_t(rng()),
                                 uint8_t(rng()), uint8_t(rng() % 3 == 0 ? 255 : rng()));
        img->SetPos(int(rng() % 360 - 20) * KR_FIXED_ONE, int(rng() % 280 - 20) * KR_FIXED_ONE);
        tree->AddNode(img, layers[rng() % 2]);
        images.push_back(img);
    };
    for (int i = 0; i < 250; ++i) addImage();
    for (int frame = 0; frame < 60; ++frame) {
        const unsigned moving = frame % 10 == 9 ? 1 : frame % 3 == 0 ? 4 : 12;
        for (size_t i = 0; i < images.size(); ++i)
            if (rng() % moving == 0)
                images[i]->SetPos(images[i]->Transform().x + int(rng() % 7 - 3) * KR_FIXED_ONE,
                                  images[i]->Transform().y + int(rng() % 7 - 3) * KR_FIXED_ONE);
        for (int k = 0; k < 3; ++k) {
            KrImage* img = images[rng() % images.size()];
            switch (rng() % 4) {
            case 0: img->SetVisible(img->Visible() ? 0 : 1); break;
            case 1: img->SetZDepth(int(rng() % 5)); break;
            case 2: addImage(); break;
            default: tree->DeleteNode(img); images.erase(std::find(images.begin(), images.end(), img));
            }
        }
        if (frame == 20) layers[0]->SetVisible(0);
        if (frame == 25) layers[0]->SetVisible(1);
        if (frame % 17 == 16) {
            uint32_t colour = 0xFF000000u | rng();
            engine->FillBackground(frame == 33 ? nullptr : &colour);
        }
        ASSERT_TRUE(DrawBoth()) << "frame " << frame;
    }
}

}  // namespace

TEST_F(AreaDrawing, FramesMatchAPlainRedrawOfEveryRectangle)
{
    RunScene();
}

TEST_F(AreaDrawing16, FramesMatchAPlainRedrawOfEveryRectangle)
{
    RunScene();
}

namespace {

// A disc of w x h pixels in frame i: an opaque core, a translucent ring and
// transparent corners, its colours and offset changing with i.
FrameRecord discFrame(int w, int h, int i)
{
    SpritePicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x + 1 - w, dy = 2 * y + 1 - h, d = dx * dx + dy * dy, r = w * w / 4 + h * h / 4;
            if (d > r) continue;
            p.set(x, y, uint8_t(40 * i + 3 * x), uint8_t(200 - 7 * y), uint8_t(90 + 50 * i),
                  d < r / 3 ? 255 : uint8_t(60 + 20 * i));
        }
    return frameFromPicture(p, -i, 1 - i);
}

// Frames drawn by the engine beside a full redraw of the same tree on a
// second surface: whatever the dirty list and the changed-area map leave
// out, the two pictures differ.
class PartialRedraw : public ReferenceDrawing, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        MakeScreens(GetParam());
        ReaderSettingsScope settings;
        SpriteRecord s;
        s.name = "disc";
        ActionRecord run{"run", 1, {}};
        for (int i = 0; i < 3; ++i) run.frames.push_back(discFrame(11 + 5 * i, 9 + 4 * i, i));
        s.actions.push_back(run);
        resource = readSprite(writeSpriteBody(s));
    }
    void TearDown() override
    {
        engine.reset();
        resource.reset();
    }

    // One frame through the engine, then the whole window redrawn from
    // nothing; the first differing pixel, or none.
    ::testing::AssertionResult DrawAndCompare()
    {
        engine->Draw();
        SDL_FillRect(reference.get(), nullptr, ReferenceFill());
        Tree()->DrawWalk(engine->Window(), Tree()->Root(), target.get());
        return SameAsReference();
    }

    std::unique_ptr<KrSpriteResource> resource;
};

}  // namespace

// Animated discs in two groups, spread past the window's edges: most frames
// move and animate one in ten (so the list overflows into its grid), some
// move them all or only a few; now and then one is hidden or restacked, or
// a group moves.
TEST_P(PartialRedraw, FramesMatchAFullRedrawOfTheTree)
{
    const uint32_t fill = 0xFF203040;
    engine->FillBackground(&fill);
    std::mt19937 rng(11);
    KrImNode* groups[2] = {new KrImNode, new KrImNode};
    for (KrImNode* g : groups) Tree()->AddNode(g, nullptr);
    groups[1]->SetPos(5 * KR_FIXED_ONE, -3 * KR_FIXED_ONE);
    std::vector<KrSprite*> sprites;
    for (int i = 0; i < 800; ++i) {
        KrSprite* s = new KrSprite(resource.get());
        s->SetPos(int(rng() % 360 - 30) * KR_FIXED_ONE, int(rng() % 280 - 30) * KR_FIXED_ONE);
        s->SetFrame(int(rng() % 3));
        Tree()->AddNode(s, groups[i % 2]);
        sprites.push_back(s);
    }
    ASSERT_TRUE(DrawAndCompare());
    for (int frame = 0; frame < 40; ++frame) {
        const unsigned every = frame % 13 == 12 ? 1 : frame % 5 == 4 ? 60 : 10;
        for (KrSprite* s : sprites) {
            if (rng() % every) continue;
            s->SetPos(s->Transform().x + int(rng() % 7 - 3) * KR_FIXED_ONE,
                      s->Transform().y + int(rng() % 5 - 2) * KR_FIXED_ONE);
            s->SetFrame((s->Frame() + 1) % 3);
        }
        KrSprite* s = sprites[rng() % sprites.size()];
        if (frame % 3 == 0) s->SetVisible(s->Visible() ? 0 : 1);
        if (frame % 4 == 1) s->SetZDepth(int(rng() % 4));
        if (frame == 20) groups[0]->SetPos(-2 * KR_FIXED_ONE, 2 * KR_FIXED_ONE);
        ASSERT_TRUE(DrawAndCompare()) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PartialRedraw, ::testing::Values(16, 32));

// A crowd moving in one corner of the window, around a cell of still
// discs: the crowd's areas are drawn as one rectangle that also takes in
// the still cell, while discs outside it stay as they are.
TEST_P(PartialRedraw, ACrowdDrawnAsOneAreaMatchesAFullRedraw)
{
    const uint32_t fill = 0xFF102030;
    engine->FillBackground(&fill);
    std::mt19937 rng(3);
    std::vector<KrSprite*> crowd;
    auto add = [&](int x, int y) {
        KrSprite* s = new KrSprite(resource.get());
        s->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
        s->SetFrame(int(rng() % 3));
        Tree()->AddNode(s, nullptr);
        return s;
    };
    // The still cell: (120, 60) to (159, 119); discs reach 21 x 17 pixels.
    for (int i = 0; i < 6; ++i) add(124 + int(rng() % 14), 64 + int(rng() % 38));
    for (int i = 0; i < 40; ++i) add(170 + int(rng() % 120), 130 + int(rng() % 90));
    while (crowd.size() < 400) {
        const int x = 4 + int(rng() % 130), y = 4 + int(rng() % 95);
        if (x + 24 >= 120 && y + 20 >= 60) continue;
        crowd.push_back(add(x, y));
    }
    ASSERT_TRUE(DrawAndCompare());
    for (int frame = 0; frame < 8; ++frame) {
        for (KrSprite* s : crowd) {
            const int step = frame % 2 ? -1 : 1;
            s->SetPos(s->Transform().x + step * KR_FIXED_ONE, s->Transform().y + step * KR_FIXED_ONE);
            s->SetFrame((s->Frame() + 1) % 3);
        }
        ASSERT_TRUE(DrawAndCompare()) << "frame " << frame;
    }
}

// More of a scattered crowd moves each frame, from a few discs to all of
// them, so that the changed share of the window passes from pieces drawn
// one by one to one area drawn whole.
TEST_P(PartialRedraw, ARisingShareOfMovingDiscsMatchesAFullRedraw)
{
    const uint32_t fill = 0xFF304020;
    engine->FillBackground(&fill);
    std::mt19937 rng(17);
    std::vector<KrSprite*> sprites;
    for (int i = 0; i < 240; ++i) {
        KrSprite* s = new KrSprite(resource.get());
        s->SetPos(int(rng() % 340 - 20) * KR_FIXED_ONE, int(rng() % 260 - 20) * KR_FIXED_ONE);
        s->SetFrame(int(rng() % 3));
        Tree()->AddNode(s, nullptr);
        sprites.push_back(s);
    }
    ASSERT_TRUE(DrawAndCompare());
    for (int frame = 1; frame <= 16; ++frame) {
        const size_t moving = sprites.size() * size_t(frame) / 16;
        for (size_t i = 0; i < moving; ++i) {
            KrSprite* s = sprites[i];
            s->SetPos(s->Transform().x + int(rng() % 5 - 2) * KR_FIXED_ONE,
                      s->Transform().y + int(rng() % 5 - 2) * KR_FIXED_ONE);
            s->SetFrame((s->Frame() + 1) % 3);
        }
        ASSERT_TRUE(DrawAndCompare()) << "frame " << frame;
    }
}
