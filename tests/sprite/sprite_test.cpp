#include "engine_fixture.h"
#include "sprite/sprite.h"
#include "sprite_data.h"

namespace {

// A w x h frame of one opaque colour per frame index (red = 10 * (i + 1)).
FrameRecord solidFrame(int w, int h, int i, int32_t ox = 0, int32_t oy = 0)
{
    SpritePicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.set(x, y, 0, 0, uint8_t(10 * (i + 1)));
    return frameFromPicture(p, ox, oy);
}

std::unique_ptr<KrSpriteResource> makeResource(int frames4 = 4, int w = 4, int h = 4, int32_t ox = 0)
{
    ReaderSettingsScope settings;
    SpriteRecord s;
    s.name = "spr";
    ActionRecord four{"four", 1, {}};
    for (int i = 0; i < frames4; ++i) four.frames.push_back(solidFrame(w, h, i, ox));
    s.actions.push_back(four);
    s.actions.push_back({"two", 2, {solidFrame(w, h, 0, ox), solidFrame(w, h, 1, ox)}});
    s.actions.push_back({"text", 3, {}});
    return readSprite(writeSpriteBody(s));
}

}  // namespace

using SpriteTest = EngineTest;

TEST_F(SpriteTest, AdvanceFrameTable)
{
    auto res = makeResource();
    struct Case {
        int from;
        bool forward;
        int to;
        bool answer;
    };
    const Case cases[] = {
        {2, true, 3, true}, {3, true, 0, false}, {1, false, 0, true}, {0, false, 3, false}, {0, true, 1, false}};
    for (const Case& c : cases) {
        KrSprite s(res.get());
        s.SetFrame(c.from);
        EXPECT_EQ(s.AdvanceFrame(30, c.forward), c.answer) << c.from;
        EXPECT_EQ(s.Frame(), c.to) << c.from;
    }
    // An action with no frames: no step, no division, frame stays -1.
    KrSprite text(res.get());
    text.SetAction(vekString("text"));
    EXPECT_EQ(text.Frame(), -1);
    EXPECT_FALSE(text.AdvanceFrame(30, true));
    EXPECT_FALSE(text.AdvanceFrame(0, false));
    EXPECT_EQ(text.Frame(), -1);
    KrRect box;
    text.QueryBoundingBox(&box);
    EXPECT_TRUE(box.IsEmpty());
}

TEST_F(SpriteTest, FrameAndActionLimits)
{
    auto res = makeResource();
    KrSprite s(res.get());
    s.SetFrame(-5);
    EXPECT_EQ(s.Frame(), 0);
    s.SetFrame(99);
    EXPECT_EQ(s.Frame(), 3);
    s.SetAction(vekString("two"));
    EXPECT_EQ(s.Frame(), 1);
    s.SetAction(vekString("missing"));
    EXPECT_EQ(s.GetAction()->Id(), 2u);
    s.SetActionById(1);
    EXPECT_EQ(s.GetAction()->Id(), 1u);
    EXPECT_EQ(s.Frame(), 1);

    KrSpriteResource* empty = KrSpriteResource::CreateInMemory(vekString("none"));
    KrSprite bare(empty);
    EXPECT_EQ(bare.GetAction(), nullptr);
    EXPECT_FALSE(bare.AdvanceFrame(30, true));
    EXPECT_FALSE(bare.HitTest(0, 0, 0, nullptr));
    delete empty;
}

TEST_F(SpriteTest, DrawsAndHitsItsFrame)
{
    auto res = makeResource();
    KrSprite* s = new KrSprite(res.get());
    s->SetPos(10 * 2048, 5 * 2048);
    s->SetFrame(2);
    Tree()->AddNode(s, nullptr);
    engine->Draw();
    EXPECT_EQ(Rgb(10, 5), 0x1E0000u);
    EXPECT_EQ(Rgb(13, 8), 0x1E0000u);
    EXPECT_EQ(Rgb(14, 8), 0u);
    KrImageList hits;
    Tree()->HitTest(12, 6, 0, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{s}));

    // Composite alpha 0: never hit, but still drawn (and darkening by a level).
    KrColorFilter clear;
    clear.SetAlpha(0);
    clear.UpdateFlags();
    s->SetColor(clear);
    engine->Draw();
    Tree()->HitTest(12, 6, 0, &hits);
    EXPECT_EQ(hits.Count(), 0);

    // Not drawn at visibility 2, but hit.
    s->SetColor(KrColorFilter());
    s->SetVisible(KR_DONT_DRAW_ONLY);
    engine->Draw();
    EXPECT_EQ(Rgb(12, 6), 0u);
    Tree()->HitTest(12, 6, 0, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{s}));

    // An owner with tiles: drawn only while every ancestor is fully visible.
    s->SetVisible(KR_VISIBLE);
    s->SetOwnerHasTiles(true);
    KrImNode* holder = new KrImNode;
    Tree()->AddNode(holder, nullptr);
    ASSERT_TRUE(Tree()->ReparentNode(s, holder));
    holder->SetVisible(KR_DONT_DRAW_ONLY);
    engine->Draw();
    EXPECT_EQ(Rgb(12, 6), 0u);
}

// A pixel map only while the sprite's own and composite scales are 1.0.
TEST_F(SpriteTest, CollisionMapOnlyAtScaleOne)
{
    auto res = makeResource();
    KrSprite* s = new KrSprite(res.get());
    s->SetFrame(1);
    Tree()->AddNode(s, nullptr);
    engine->Draw();
    KrHitMask* m = res->GetCollisionMap(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, res->ActionAt(0)->GetFrame(1)->CreateCollisionMap(2048, 2048));

    s->SetScale(3072, 3072);
    engine->Draw();
    EXPECT_EQ(res->GetCollisionMap(s), nullptr);

    s->SetScale(2048, 2048);
    KrImNode* zoomed = new KrImNode;
    zoomed->SetScale(4096, 4096);
    Tree()->AddNode(zoomed, nullptr);
    ASSERT_TRUE(Tree()->ReparentNode(s, zoomed));
    engine->Draw();
    EXPECT_EQ(res->GetCollisionMap(s), nullptr);

    ASSERT_TRUE(Tree()->ReparentNode(s, Tree()->DefaultParent()));
    s->SetAction("text");  // no frames
    engine->Draw();
    EXPECT_EQ(res->GetCollisionMap(s), nullptr);
    KrNullImage nothing;
    EXPECT_EQ(res->GetCollisionMap(&nothing), nullptr);
}

// Repeating along x: tiles line up with the position modulo the width,
// starting one tile before the clip; hits wrap into the frame.
TEST_F(SpriteTest, RepeatsAcrossTheWindow)
{
    auto res = makeResource(4, 8, 4);
    KrSprite* s = new KrSprite(res.get());
    s->SetAction(vekString("two"));  // frames 8 wide: red 10 then 20
    s->SetPos(-10 * 2048, 2 * 2048);
    s->SetInfinite(KrSprite::INFINITE_X);
    Tree()->AddNode(s, nullptr);
    engine->Draw();
    EXPECT_EQ(s->Bounds(), KrRect(0, 2, 63, 5));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(Rgb(x, 3), 0x0A0000u) << x;
    EXPECT_EQ(Rgb(5, 1), 0u);
    KrImageList hits;
    Tree()->HitTest(60, 3, 0, &hits);
    EXPECT_EQ(listed(hits), (std::vector<KrImage*>{s}));
    Tree()->HitTest(60, 6, 0, &hits);
    EXPECT_EQ(hits.Count(), 0);

    // Both axes fill the window.
    s->SetInfinite(KrSprite::INFINITE_XY);
    engine->Draw();
    EXPECT_EQ(Rgb(0, 0), 0x0A0000u);
    EXPECT_EQ(Rgb(63, 47), 0x0A0000u);
}

// A frame offset beyond the tile start still leaves no gap at the clip edge.
TEST_F(SpriteTest, RepeatWithFrameOffsetLeavesNoGap)
{
    auto res = makeResource(1, 8, 4, 5);
    KrSprite* s = new KrSprite(res.get());
    s->SetPos(7 * 2048, 0);
    s->SetInfinite(KrSprite::INFINITE_X);
    Tree()->AddNode(s, nullptr);
    engine->Draw();
    for (int x = 0; x < 64; ++x) EXPECT_EQ(Rgb(x, 1), 0x0A0000u) << x;
}

// A frame too small to have a period at this scale is hit unwrapped.
TEST_F(SpriteTest, WrapWithZeroPeriod)
{
    auto res = makeResource(1, 1, 1);
    KrSprite s(res.get());
    s.SetInfinite(KrSprite::INFINITE_X);
    s.SetScale(1, 2048);
    s.CalcTransform();
    int px = 12345, py = 7;
    s.WrapHitPoint(&px, &py);
    EXPECT_EQ(px, 12345);
    EXPECT_EQ(py, 7);
    s.SetScale(2048, 2048);
    s.CalcTransform();
    s.WrapHitPoint(&px, &py);
    EXPECT_EQ(px, 0);
}

TEST_F(SpriteTest, CloneKeepsActionAndFrame)
{
    auto res = makeResource();
    KrSprite s(res.get());
    s.SetActionById(2);
    s.SetFrame(1);
    s.SetPos(100, 100);
    std::unique_ptr<KrImNode> c(s.Clone());
    KrSprite* cs = c->ToSprite();
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->GetAction()->Id(), 2u);
    EXPECT_EQ(cs->Frame(), 1);
    EXPECT_EQ(cs->Transform().x, 0);
    EXPECT_EQ(cs->Resource(), res.get());
}
