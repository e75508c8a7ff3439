// Image collision: the word-wise mask counts against per-pixel counts, the
// pair test's gates and repetitions, and collision normals.
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include "engine_fixture.h"
#include "sprite/box.h"
#include "sprite/sprite.h"
#include "sprite_data.h"

namespace {

// A mask with random bits, kept in a plain table as well.
struct RandomMask {
    int w, h;
    std::vector<uint8_t> on;
    KrHitMask mask;
    RandomMask(std::mt19937& rng, int width, int height)
        : w(width), h(height), on(size_t(w) * h), mask(w, h, 2048, 2048)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((on[size_t(y) * w + x] = rng() % 3 == 0)) mask.SetRun(y, x, 1);
    }
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// A width near a whole number of words, or any.
int nearWords(std::mt19937& rng, int most)
{
    if (rng() % 2) return 1 + int(rng() % most);
    int w = 32 * int(1 + rng() % (most / 32)) + int(rng() % 3) - 1;
    return std::max(w, 1);
}

// A count stopped at enough: exact below it, otherwise between enough and
// the exact count.
void expectUpTo(int got, int exact, int enough)
{
    if (exact < enough)
        EXPECT_EQ(got, exact);
    else
        EXPECT_TRUE(got >= enough && got <= exact) << got << " of " << exact << ", enough " << enough;
}

}  // namespace

// The masks may be smaller than the rectangles the counts are asked about
// (a map made at another scale than its image's bounds): the counts then
// take the pixels the masks have, and read nothing outside them.
TEST(CollisionCounts, OverlapMatchesPerPixelReads)
{
    std::mt19937 rng(18);
    for (int i = 0; i < 3000; ++i) {
        KrHitMask::UseHardwareCount(i % 2);
        RandomMask a(rng, nearWords(rng, 160), 1 + int(rng() % 9));
        RandomMask b(rng, nearWords(rng, 160), 1 + int(rng() % 9));
        // The images' bounds: each mask's size, sometimes wider or taller.
        const int aw = a.w + int(rng() % 3 ? 0 : rng() % 40), ah = a.h + int(rng() % 3 ? 0 : rng() % 5);
        const int bw = b.w + int(rng() % 3 ? 0 : rng() % 40), bh = b.h + int(rng() % 3 ? 0 : rng() % 5);
        int dx = rng() % 2 ? 32 * int(rng() % 6) + int(rng() % 3) - 1 : int(rng() % aw);
        dx = std::min(std::max(dx, 0), aw - 1);
        const int dy = int(rng() % (ah + bh - 1)) - bh + 1;
        KrRect overlap(0, 0, aw - 1, ah - 1);
        intersectRect(overlap, KrRect(dx, dy, dx + bw - 1, dy + bh - 1));
        int expected = 0;
        for (int y = overlap.ymin; y <= overlap.ymax; ++y)
            for (int x = overlap.xmin; x <= overlap.xmax; ++x) expected += a.At(x, y) && b.At(x - dx, y - dy);
        ASSERT_EQ(KrHitMask::CountOverlap(dx, dy, overlap, &a.mask, &b.mask), expected)
            << a.w << "x" << a.h << " in " << aw << "x" << ah << ", " << b.w << "x" << b.h << " in " << bw << "x" << bh
            << " at " << dx << "," << dy;
        const int enough = 1 + int(rng() % (expected + 2));
        expectUpTo(KrHitMask::CountOverlap(dx, dy, overlap, &a.mask, &b.mask, enough), expected, enough);
        expectUpTo(KrHitMask::CountOverlap(dx, dy, overlap, &a.mask, &b.mask, 1), expected, 1);
    }
}

// Only the columns in range count; rows and columns past the mask count
// nothing.
TEST(CollisionCounts, SetMatchesPerPixelReads)
{
    std::mt19937 rng(107);
    for (int i = 0; i < 3000; ++i) {
        KrHitMask::UseHardwareCount(i % 2);
        RandomMask m(rng, nearWords(rng, 160), 1 + int(rng() % 9));
        const int x = rng() % 2 ? 32 * int(rng() % 6) + int(rng() % 3) - 1 : int(rng() % (m.w + 80)) - 40;
        const int y = int(rng() % (m.h + 4)) - 2;
        const KrRect overlap(0, 0, int(rng() % 100), int(rng() % 12));
        int expected = 0;
        for (int r = std::max(y, 0); r < std::max(y, 0) + overlap.Height(); ++r)
            for (int c = x; c < x + overlap.Width(); ++c) expected += m.At(c, r);
        ASSERT_EQ(KrHitMask::CountSet(x, y, overlap, &m.mask), expected)
            << m.w << "x" << m.h << " from " << x << "," << y << " over " << overlap.Width() << "x" << overlap.Height();
        const int enough = 1 + int(rng() % (expected + 2));
        expectUpTo(KrHitMask::CountSet(x, y, overlap, &m.mask, enough), expected, enough);
    }
}

namespace {

// A w x h frame opaque where the pattern says so.
FrameRecord patternFrame(int w, int h, const std::function<bool(int, int)>& opaque)
{
    SpritePicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y)) p.set(x, y, 0, 0, 200);
    return frameFromPicture(p);
}

std::unique_ptr<KrSpriteResource> spriteOf(const FrameRecord& f)
{
    ReaderSettingsScope settings;
    return readSprite(writeSpriteBody(oneFrameSprite(f)));
}

KrBox* boxOnly(int w, int h, int x, int y)
{
    KrBox* b = new KrBox(w, h, 0xFFFFFF, KR_BOX_FILLED);
    b->SetBoxOnly(true);
    b->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
    return b;
}

class Collision : public EngineTest {
protected:
    void SetUp() override { Make(640, 480, 32, 0xFF0000, 0xFF00, 0xFF); }
    KrSprite* AddSprite(KrSpriteResource* res, int x, int y, KrImNode* parent = nullptr)
    {
        KrSprite* s = new KrSprite(res);
        s->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
        Tree()->AddNode(s, parent);
        return s;
    }
    KrBox* AddBox(int w, int h, int x, int y, KrImNode* parent = nullptr)
    {
        KrBox* b = boxOnly(w, h, x, y);
        Tree()->AddNode(b, parent);
        return b;
    }
};

}  // namespace

// Each gate alone turns an overlapping pair into no collision.
TEST_F(Collision, GatesBeforeAnyCount)
{
    auto solid = spriteOf(patternFrame(8, 8, [](int, int) { return true; }));
    KrBox* a = AddBox(5, 6, 0, 0);
    KrBox* b = AddBox(10, 10, 2, 2);  // shares columns 2..4, rows 2..5
    KrSprite* s = AddSprite(solid.get(), 3, 3);
    KrBox* plain = new KrBox(10, 10, 0xFFFFFF, KR_BOX_FILLED);
    Tree()->AddNode(plain, nullptr);
    KrImNode* hidden = new KrImNode;
    Tree()->AddNode(hidden, nullptr);
    KrBox* underHidden = AddBox(10, 10, 0, 0, hidden);
    Tree()->Walk();

    EXPECT_EQ(KrImage::CollisionCount(a, b), 12);
    EXPECT_EQ(KrImage::CollisionCount(b, a), 12);
    EXPECT_EQ(KrImage::CollisionCount(s, b), 64);
    EXPECT_EQ(KrImage::CollisionCount(plain, s), 0);  // a box without the box-only flag
    EXPECT_EQ(KrImage::CollisionCount(s, plain), 0);
    hidden->SetVisible(0);
    EXPECT_EQ(KrImage::CollisionCount(underHidden, a), 0);
    EXPECT_EQ(KrImage::CollisionCount(a, underHidden), 0);
    KrColorFilter clear;
    clear.SetAlpha(0);
    clear.UpdateFlags();
    s->SetColor(clear);
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(s, b), 0);
    EXPECT_EQ(KrImage::CollisionCount(b, s), 0);
    b->SetPos(20 * KR_FIXED_ONE, 0);
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(a, b), 0);  // bounds apart
    // An area past the 32-bit count stays the largest count, not a wrapped one.
    KrBox* huge = AddBox(60000, 60000, 0, 0);
    KrBox* huge2 = AddBox(60000, 60000, 1, 1);
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(huge, huge2), INT32_MAX);
}

// Two sprites with holes, at offsets around word edges and above and below
// each other, against a count of the pixels both frames hit.
TEST_F(Collision, SpritesCountPixelsBothHit)
{
    std::mt19937 rng(2107);
    auto holesA = spriteOf(patternFrame(70, 9, [&](int, int) { return rng() % 3 != 0; }));
    auto holesB = spriteOf(patternFrame(45, 13, [&](int, int) { return rng() % 2 == 0; }));
    KrSprite* a = AddSprite(holesA.get(), 100, 100);
    KrSprite* b = AddSprite(holesB.get(), 0, 0);
    KrFrame* fa = a->CurrentFrame();
    KrFrame* fb = b->CurrentFrame();
    for (int dx = -46; dx <= 71; ++dx) {
        for (int dy : {-13, -7, -1, 0, 3, 8, 9}) {
            b->SetPos((100 + dx) * KR_FIXED_ONE, (100 + dy) * KR_FIXED_ONE);
            Tree()->Walk();
            KrRect both = a->Bounds();
            intersectRect(both, b->Bounds());
            int expected = 0;
            for (int y = both.ymin; y <= both.ymax; ++y)
                for (int x = both.xmin; x <= both.xmax; ++x)
                    expected += fa->HitTestPixel(x - 100, y - 100) && fb->HitTestPixel(x - 100 - dx, y - 100 - dy);
            ASSERT_EQ(KrImage::CollisionCount(a, b), expected) << dx << "," << dy;
            ASSERT_EQ(KrImage::CollisionCount(b, a), expected) << dx << "," << dy;
            ASSERT_EQ(KrImage::Collide(a, b), expected != 0) << dx << "," << dy;
        }
    }
    // A scaled sprite has no map, and counts nothing against another sprite.
    b->SetPos(100 * KR_FIXED_ONE, 100 * KR_FIXED_ONE);
    b->SetScale(2 * KR_FIXED_ONE, 2 * KR_FIXED_ONE);
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(a, b), 0);
}

// A box-only image over a sprite counts the sprite's pixels in the shared
// rectangle, and none of the columns beside it.
TEST_F(Collision, BoxOnlyAgainstASpriteCountsItsMap)
{
    auto stripes = spriteOf(patternFrame(40, 4, [](int x, int) { return x % 2 == 0; }));
    KrSprite* s = AddSprite(stripes.get(), 10, 10);
    KrBox* wide = AddBox(60, 2, 0, 11);    // every column, rows 1..2
    KrBox* narrow = AddBox(3, 4, 20, 10);  // columns 10..12, in word 0
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(wide, s), 40);
    EXPECT_EQ(KrImage::CollisionCount(s, wide), 40);
    EXPECT_EQ(KrImage::CollisionCount(narrow, s), 2 * 4);

    // Over the transparent left half of a sprite nothing collides, though
    // the opaque half shares the region's word of the map.
    auto rightHalf = spriteOf(patternFrame(16, 4, [](int x, int) { return x >= 8; }));
    KrSprite* half = AddSprite(rightHalf.get(), 100, 100);
    KrBox* overLeft = AddBox(4, 4, 102, 100);
    KrBox* overEdge = AddBox(4, 4, 106, 100);  // columns 6..9: two opaque
    Tree()->Walk();
    EXPECT_EQ(KrImage::CollisionCount(overLeft, half), 0);
    EXPECT_FALSE(KrImage::Collide(overLeft, half));
    EXPECT_EQ(KrImage::CollisionCount(half, overEdge), 2 * 4);
}

// A sprite repeating along one axis meets the other image at every
// repetition the image spans, wherever the sprite itself stands, also half a
// pixel off (its bounds round the position where the wrap into its frame
// truncates it); both keep their own bounds afterwards.
TEST_F(Collision, RepeatingSpriteCountsEveryRepetition)
{
    auto solid = spriteOf(patternFrame(32, 8, [](int, int) { return true; }));
    auto tall = spriteOf(patternFrame(8, 32, [](int, int) { return true; }));
    struct Case {
        const char* what;
        KrSpriteResource* res;
        int mode, boxW, boxH, boxX, boxY, expected;
        bool halfPixelOff = false;
    };
    const Case cases[] = {
        // Every pixel of the box over a repetition counts: far more than
        // one repetition (32 x 8) holds.
        {"along x, near the sprite", solid.get(), KrSprite::INFINITE_X, 100, 8, 10, 5, 100 * 8},
        {"along x, far right", solid.get(), KrSprite::INFINITE_X, 100, 8, 413, 5, 100 * 8},
        {"along x, half a row", solid.get(), KrSprite::INFINITE_X, 100, 8, 20, 9, 100 * 4},
        {"along x, beside its row", solid.get(), KrSprite::INFINITE_X, 100, 8, 20, 40, 0},
        {"along y, over five of its eight columns", tall.get(), KrSprite::INFINITE_Y, 8, 100, 3, 300, 5 * 100},
        {"both axes never", solid.get(), KrSprite::INFINITE_XY, 100, 8, 10, 5, 0},
        {"along x, off, at a repetition's start", solid.get(), KrSprite::INFINITE_X, 100, 8, 64, 5, 100 * 8, true},
        {"along x, off, one pixel in", solid.get(), KrSprite::INFINITE_X, 100, 8, 65, 5, 100 * 8, true},
        {"along y, off, at a repetition's start", tall.get(), KrSprite::INFINITE_Y, 8, 100, 0, 69, 8 * 100, true},
    };
    for (const Case& c : cases) {
        KrSprite* s = AddSprite(c.res, 0, 5);
        if (c.halfPixelOff) s->SetPos(KR_FIXED_ONE / 2, 5 * KR_FIXED_ONE + KR_FIXED_ONE / 2);
        s->SetInfinite(c.mode);
        KrBox* box = AddBox(c.boxW, c.boxH, c.boxX, c.boxY);
        Tree()->Walk();
        const KrRect spriteBounds = s->Bounds(), boxBounds = box->Bounds();
        EXPECT_EQ(KrImage::CollisionCount(s, box), c.expected) << c.what;
        EXPECT_EQ(KrImage::CollisionCount(box, s), c.expected) << c.what;
        EXPECT_EQ(KrImage::Collide(box, s), c.expected != 0) << c.what;
        EXPECT_EQ(s->Bounds(), spriteBounds) << c.what;
        EXPECT_EQ(box->Bounds(), boxBounds) << c.what;
        Tree()->DeleteNode(s);
        Tree()->DeleteNode(box);
    }
}

// Pixel maps of a repeating sprite with holes and of a plain one: the count
// is every pixel of the plain sprite that the repeating one hits where it
// repeats, wherever the two stand.
TEST_F(Collision, RepeatingSpriteAgainstPixelsMatchesItsHitTest)
{
    std::mt19937 rng(45);
    auto plain = spriteOf(patternFrame(70, 11, [&](int, int) { return rng() % 2 == 0; }));
    auto wide = spriteOf(patternFrame(21, 6, [&](int, int) { return rng() % 3 != 0; }));
    auto tall = spriteOf(patternFrame(6, 21, [&](int, int) { return rng() % 3 != 0; }));
    KrSprite* o = AddSprite(plain.get(), 0, 0);
    KrFrame* fo = o->CurrentFrame();
    for (int mode : {KrSprite::INFINITE_X, KrSprite::INFINITE_Y}) {
        KrSprite* rep = AddSprite(mode == KrSprite::INFINITE_X ? wide.get() : tall.get(), 37, 40);
        rep->SetInfinite(mode);
        for (int i = 0; i < 60; ++i) {
            // Anywhere along the repeating axis, across the sprite's row or column on the other.
            const int ox = int(rng() % 560), oy = int(rng() % 420);
            if (mode == KrSprite::INFINITE_X)
                o->SetPos(ox * KR_FIXED_ONE, (30 + int(rng() % 20)) * KR_FIXED_ONE);
            else
                o->SetPos((30 + int(rng() % 10)) * KR_FIXED_ONE, oy * KR_FIXED_ONE);
            Tree()->Walk();
            const KrRect ob = o->Bounds();
            int expected = 0;
            for (int y = ob.ymin; y <= ob.ymax; ++y)
                for (int x = ob.xmin; x <= ob.xmax; ++x)
                    expected += fo->HitTestPixel(x - ob.xmin, y - ob.ymin) && rep->HitTest(x, y, 0, nullptr);
            ASSERT_EQ(KrImage::CollisionCount(rep, o), expected) << mode << " at " << ob.xmin << "," << ob.ymin;
            ASSERT_EQ(KrImage::CollisionCount(o, rep), expected) << mode << " at " << ob.xmin << "," << ob.ymin;
            ASSERT_EQ(KrImage::Collide(o, rep), expected != 0) << mode << " at " << ob.xmin << "," << ob.ymin;
        }
        Tree()->DeleteNode(rep);
    }
}

// Normals point to where the overlap grows; the image goes back to its place.
TEST_F(Collision, NormalsFromNeighbouringCounts)
{
    KrBox* wall = AddBox(20, 20, 100, 100);
    struct Case {
        const char* what;
        int x, y, nx, ny;
    };
    const Case cases[] = {
        {"against the left side", 91, 105, 20, 0},  // one column in: right 2 columns, left none
        {"on top", 105, 91, 0, 20},
        {"against the right side", 119, 105, -20, 0},
        {"in the bottom-left corner", 91, 119, 2, -2},  // one pixel shared
        {"apart", 50, 50, 0, 0},
    };
    for (const Case& c : cases) {
        KrBox* mover = AddBox(10, 10, c.x, c.y);
        Tree()->Walk();
        const KrRect before = mover->Bounds();
        int nx = 99, ny = 99;
        KrImage::CollisionNormal(mover, wall, &nx, &ny, false);
        EXPECT_EQ(nx, c.nx) << c.what;
        EXPECT_EQ(ny, c.ny) << c.what;
        EXPECT_EQ(mover->Transform().x, c.x * KR_FIXED_ONE) << c.what;
        EXPECT_EQ(mover->Transform().y, c.y * KR_FIXED_ONE) << c.what;
        EXPECT_EQ(mover->Bounds(), before) << c.what;
        Tree()->DeleteNode(mover);
    }
}

// Through children, an image that does not collide itself lends the counts
// of its direct children.
TEST_F(Collision, NormalsThroughChildren)
{
    KrBox* holder = new KrBox(1, 1, 0xFFFFFF, KR_BOX_FILLED);  // not box-only
    holder->SetPos(100 * KR_FIXED_ONE, 100 * KR_FIXED_ONE);
    Tree()->AddNode(holder, nullptr);
    AddBox(20, 20, 0, 0, holder);  // at 100, 100
    KrBox* mover = AddBox(10, 10, 91, 105);
    Tree()->Walk();
    int nx = 0, ny = 0;
    KrImage::CollisionNormal(mover, holder, &nx, &ny, false);
    EXPECT_EQ(nx, 0);
    KrImage::CollisionNormal(mover, holder, &nx, &ny, true);
    EXPECT_EQ(nx, 20);
    EXPECT_EQ(ny, 0);
    EXPECT_TRUE(mover->IsInvalid());
    EXPECT_TRUE(Tree()->needsWalk);
    // The tree's own queries use the pair test without a stand-in.
    KrImageList hits;
    EXPECT_TRUE(Tree()->CheckAllCollisions(mover, &hits));
    EXPECT_EQ(hits.Count(), 1);
    // Once the holder collides itself, its children are not asked.
    holder->SetBoxOnly(true);
    mover->SetPos(91 * KR_FIXED_ONE, 96 * KR_FIXED_ONE);  // over the holder's one pixel
    Tree()->Walk();
    KrImage::CollisionNormal(mover, holder, &nx, &ny, true);
    EXPECT_EQ(nx, 1);
    EXPECT_EQ(ny, 0);
}
