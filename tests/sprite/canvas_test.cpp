// Hit masks, pixel stores and canvas resources.
#include <gtest/gtest.h>
#include <random>
#include "core/compression.h"
#include "core/reader_settings.h"
#include "engine_fixture.h"
#include "sprite/canvas.h"
#include "sprite/canvas_resource.h"
#include "sprite/paint.h"
#include "tests/support/largest_allocation.h"
#include "tools/writer/sprite_writer.h"

namespace {

// Puts the value together byte by byte, lowest first, so it reads 0xAARRGGBB on any host while the
// store holds blue, green, red, alpha. Nothing checks x or y, so both must lie in the store.
uint32_t pixel(const KrPixelStore& s, int x, int y)
{
    const uint8_t* p = s.Row(y) + 4 * x;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The reverse of pixel(): each cast keeps the lowest byte after the shift, so 0x11223344 is stored
// as 44 33 22 11.
void setPixel(KrPixelStore& s, int x, int y, uint32_t v)
{
    uint8_t* p = s.Row(y) + 4 * x;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A mask with random bits, and the same bits as a plain table.
struct RandomMask {
    int w, h;
    std::vector<uint8_t> on;
    std::unique_ptr<KrHitMask> mask;
    // Sets about a third of the bits, one SetRun of a single column for each. The assignment
    // inside the condition fills the table and decides the mask bit from the same random number,
    // so the two cannot differ.
    RandomMask(std::mt19937& rng, int width, int height) : w(width), h(height), on(size_t(w) * h)
    {
        mask.reset(new KrHitMask(w, h, 2048, 2048));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((on[size_t(y) * w + x] = rng() % 3 == 0)) mask->SetRun(y, x, 1);
    }
    // Outside the mask no bit is set. The range tests come first, so the table is not read for
    // such a point, and callers may pass shifted coordinates unchecked.
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// An image of the given own scale, for the collision map's cache key.
struct ScaledImage : KrNullImage {
    ScaledImage(int32_t xs, int32_t ys) { SetScale(xs, ys); }
};

}  // namespace

TEST(HitMask, LayoutAndRuns)
{
    KrHitMask m(33, 2, 2048, 2048);
    // 33 columns need one bit more than a 32-bit word holds, so a second word begins.
    EXPECT_EQ(m.WordsPerRow(), 2);
    m.SetRun(1, 32, 1);
    // Columns run from the highest bit down: column 32 is the first of word 1 and so its top bit.
    EXPECT_EQ(m.Row(1)[1], 0x80000000u);
    EXPECT_EQ(m.Row(1)[0], 0u);
    EXPECT_TRUE(KrHitMask::Fits(8192, 1000));
    // The product of these sides is 2^92, which wraps in 64 bits, so the size has to be refused
    // without relying on it.
    EXPECT_FALSE(KrHitMask::Fits(int64_t(1) << 46, int64_t(1) << 46));
    EXPECT_FALSE(KrHitMask::Fits(-1, 1));

    // Every run equals setting its bits one by one, and touches nothing else.
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
        KrHitMask run(130, 1, 2048, 2048);
        // The length runs from 0 to 130 - x, so empty runs occur and no run leaves the row. At x =
        // 129 it is 0 or 1.
        int x = int(rng() % 130), n = int(rng() % (131 - x));
        run.SetRun(0, x, n);
        for (int c = 0; c < 130; ++c) ASSERT_EQ(run.IsSet(c, 0), c >= x && c < x + n) << x << "+" << n << " at " << c;
        // 130 columns fill four words and the top two bits of word 4. The other 30 bits belong to
        // no column and must stay clear, since counts work on whole words.
        EXPECT_EQ(run.Row(0)[4] & 0x3FFFFFFFu, 0u);  // right of the width
    }
}

TEST(HitMask, OverlapMatchesAPixelCount)
{
    KrHitMask one(1, 1, 2048, 2048), other(1, 1, 2048, 2048);
    one.SetRun(0, 0, 1);
    other.SetRun(0, 0, 1);
    // The rectangle lies at (5, 5), outside both masks, and one pixel is still expected: its size
    // sets how much is counted, while the offsets say where the counting starts.
    EXPECT_EQ(KrHitMask::CountOverlap(0, 0, KrRect(5, 5, 5, 5), &one, &other), 1);

    std::mt19937 rng(11);
    for (int i = 0; i < 300; ++i) {
        RandomMask a(rng, 1 + int(rng() % 90), 1 + int(rng() % 12));
        RandomMask b(rng, 1 + int(rng() % 90), 1 + int(rng() % 12));
        // The second mask begins inside the first one's columns, and may begin above its top row.
        // With heights 3 and 2, dy runs from -1 to 3, and 3 puts it just below, with no row
        // shared.
        int dx = int(rng() % a.w), dy = int(rng() % (a.h + b.h)) - b.h + 1;
        KrRect overlap(0, 0, a.w - 1, a.h - 1);
        // Narrows the first rectangle in place to the part both masks cover, in the first mask's
        // coordinates.
        intersectRect(overlap, KrRect(dx, dy, dx + b.w - 1, dy + b.h - 1));
        int expected = 0;
        for (int y = overlap.ymin; y <= overlap.ymax; ++y)
            for (int x = overlap.xmin; x <= overlap.xmax; ++x) expected += a.At(x, y) && b.At(x - dx, y - dy);
        ASSERT_EQ(KrHitMask::CountOverlap(dx, dy, overlap, a.mask.get(), b.mask.get()), expected)
            << a.w << "x" << a.h << " " << b.w << "x" << b.h << " at " << dx << "," << dy;
    }
}

TEST(HitMask, CountSetCountsTheColumnsInRange)
{
    KrHitMask m(96, 3, 2048, 2048);
    m.SetRun(0, 0, 96);  // 96 bits
    m.SetRun(1, 10, 2);  // columns 10 and 11, in word 0
    m.SetRun(2, 70, 1);  // column 70, in word 2
    // Columns left of the mask are dropped: 25 columns from -20 reach column 4 and count five bits
    // of row 0. A negative y starts at row 0 instead. The bits in rows 1 and 2 stand just beside
    // several ranges, so a count that took whole words without cutting them to the range would
    // come out too high.
    const struct {
        const char* what;
        int x, y, width, height, expected;
    } cases[] = {
        {"inside one word", 40, 0, 11, 3, 11},
        {"across a word edge, beside the bits of row 1", 20, 0, 21, 2, 21},
        {"ending at the bits of row 1", 5, 0, 7, 2, 7 + 2},
        {"one column", 11, 0, 1, 3, 2},
        {"the last column of a word and the first of the next", 31, 0, 2, 1, 2},
        {"between the bits of rows 1 and 2, in their words", 12, 1, 58, 2, 0},
        {"from row max(-1, 0) = 0, three rows", 0, -1, 96, 10, 99},
        {"past the mask's right edge", 64, 2, 501, 1, 1},
        {"from left of the mask", -20, 0, 25, 3, 5},
        {"wholly left of the mask", -40, 0, 10, 3, 0},
        {"wholly right of the mask", 96, 0, 10, 3, 0},
    };
    // Both ways of counting bits must agree on every case.
    for (bool hardware : {true, false}) {
        KrHitMask::UseHardwareCount(hardware);
        for (const auto& c : cases)
            EXPECT_EQ(KrHitMask::CountSet(c.x, c.y, KrRect(0, 0, c.width - 1, c.height - 1), &m), c.expected)
                << c.what << (hardware ? "" : ", portable count");
    }
    // The choice is shared by all masks and outlasts this test, so the hardware count is switched
    // back on for the tests that follow.
    KrHitMask::UseHardwareCount(true);
}

TEST(PixelStore, CreateAndResize)
{
    KrPixelStore clear, opaque;
    ASSERT_TRUE(clear.Create(20, 20, true));
    ASSERT_TRUE(opaque.Create(3, 2, false));
    // A store with alpha starts fully transparent, one without it starts as opaque black.
    EXPECT_EQ(pixel(clear, 19, 19), 0u);
    EXPECT_EQ(pixel(opaque, 2, 1), 0xFF000000u);
    EXPECT_FALSE(opaque.HasAlpha());

    setPixel(clear, 0, 0, 0x11223344);
    setPixel(clear, 19, 19, 0x55667788);
    // A side below 15 makes Resize leave the store as it is, and the height of 100 is then ignored
    // as well.
    clear.Resize(14, 100);
    EXPECT_EQ(clear.Width(), 20);
    EXPECT_EQ(clear.Height(), 20);
    clear.Resize(30, 30);
    ASSERT_EQ(clear.Width(), 30);
    EXPECT_EQ(pixel(clear, 0, 0), 0x11223344u);
    EXPECT_EQ(pixel(clear, 19, 19), 0x55667788u);
    EXPECT_EQ(pixel(clear, 5, 5), 0u);
    // Old pixels keep their column and row while the store grows. The new area, here its first new
    // column and its last new row, is black with alpha 1, and not the zero of a fresh store.
    EXPECT_EQ(pixel(clear, 20, 0), 0x01000000u);
    EXPECT_EQ(pixel(clear, 0, 29), 0x01000000u);

    KrPixelStore huge;
    // At four bytes a pixel this asks for 2^42 bytes. The next size comes to nearly 2^64, more
    // than a signed 64-bit number can hold.
    EXPECT_FALSE(huge.Create(1 << 20, 1 << 20, true));
    EXPECT_FALSE(huge.Create(INT32_MAX, INT32_MAX, true));
    // A refused Create leaves the store empty, not with the size it was asked for.
    EXPECT_EQ(huge.Width(), 0);
    EXPECT_FALSE(huge.Create(-1, 5, true));
}

TEST(PixelStore, ReadsThePackedRecordOfEveryMethod)
{
    // The version is a global that decides how a record is read, so the test puts the old value
    // back at its end.
    const int32_t keep = gameDataVersion;
    Bytes bgra(5 * 3 * 4);
    // Steps of 7 wrap at 256 and give all 60 bytes different values, so a swapped channel, column
    // or row would show.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i * 7);
    for (uint32_t v : {16u, 19u, 20u}) {
        gameDataVersion = int32_t(v);
        Bytes record = writeCanvasPixels(1, 5, 3, bgra, v);
        record.push_back(0xAB);  // what follows the record stays unread
        SDL_RWops* rw = SDL_RWFromConstMem(record.data(), int(record.size()));
        KrPixelStore s;
        EXPECT_TRUE(s.Read(rw)) << v;
        EXPECT_TRUE(s.HasAlpha());
        ASSERT_EQ(s.Width(), 5);
        ASSERT_EQ(s.Height(), 3);
        // Compares all rows in one go, which relies on them lying one after the other from Row(0).
        EXPECT_TRUE(std::equal(bgra.begin(), bgra.end(), s.Row(0))) << v;
        // The reader must stop right before the extra byte, because in a stream the next record
        // would begin there.
        EXPECT_EQ(SDL_RWtell(rw), int(record.size()) - 1);
        SDL_RWclose(rw);
    }
    gameDataVersion = keep;
}

TEST(PixelStore, BadRecordsFail)
{
    const int32_t keep = gameDataVersion;
    gameDataVersion = 20;
    Bytes good = writeCanvasPixels(0, 4, 4, Bytes(64, 9), 20);
    // Overwrites one 32-bit field of a copy, lowest byte first. The width is at byte 4, the height
    // at 8 and the packed size at 12, and the rest of the record stays good, so one wrong field
    // alone must cause the failure.
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    const Bytes cases[] = {
        Bytes(good.begin(), good.begin() + 10),  // short header
        Bytes(good.begin(), good.end() - 1),     // short pixels
        patched(4, 5),                           // unpacks to another size
        patched(4, 0x7FFFFFFF),
        patched(8, 0x80000000u),   // larger than any block
        patched(12, 0xFFFFFFF0u),  // packed size past the end
        patched(12, 0),            // nothing packed
    };
    for (const Bytes& bad : cases) {
        SDL_RWops* rw = SDL_RWFromConstMem(bad.data(), int(bad.size()));
        KrPixelStore s;
        // The pointer difference prints the index of the failing case.
        EXPECT_FALSE(s.Read(rw)) << &bad - cases;
        SDL_RWclose(rw);
    }
    // A size of 256 MB that 64 stored pixels cannot back fails before the
    // pixels are taken.
    for (uint32_t v : {19u, 20u}) {
        gameDataVersion = int32_t(v);
        // Width and height become 8192 while the packed data still holds 4 x 4 pixels: 8192 * 8192
        // * 4 bytes is the 256 MB claimed.
        Bytes claim = writeCanvasPixels(0, 4, 4, Bytes(64, 9), v);
        for (size_t at : {4, 8})
            for (int i = 0; i < 4; ++i) claim[at + i] = uint8_t(8192u >> (8 * i));
        SDL_RWops* rw = SDL_RWFromConstMem(claim.data(), int(claim.size()));
        KrPixelStore s;
        {
            // The inner block limits the watch to the read itself. A largest allocation under 1 MB
            // shows that the claimed size was checked against the data before any memory was asked
            // for.
            testdata::LargestAllocation watch;
            EXPECT_FALSE(s.Read(rw)) << v;
            EXPECT_LT(testdata::LargestAllocation::largest, size_t(1) << 20) << v;
        }
        EXPECT_EQ(s.Width(), 0);
        SDL_RWclose(rw);
    }
    gameDataVersion = keep;
}

TEST(PixelStore, DrawsAtScaleOneAndScaledByNearestNeighbour)
{
    KrPixelStore s;
    ASSERT_TRUE(s.Create(3, 2, false));
    // Red counts up from 10 at (0, 0) to 60 at (2, 1), so the red value alone tells which store
    // pixel landed where.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) setPixel(s, x, y, 0xFF000000u | uint32_t(10 * (3 * y + x + 1)) << 16);
    std::vector<uint8_t> mem(8 * 8 * 4, 0);
    KrPaintTarget target;
    ASSERT_TRUE(target.InitForMemory(8, 8, mem.data()));
    // Red is the third byte of a pixel in the target's memory, and a row is eight pixels.
    auto red = [&](int x, int y) { return mem[size_t(y * 8 + x) * 4 + 2]; };

    KrTransform t;
    t.x = 2 * 2048;
    t.y = 1 * 2048;
    KrRect b;
    s.CalcBounds(t, &b);
    EXPECT_EQ(b, KrRect(2, 1, 4, 2));
    // The store's first column falls on target column 2, left of the clip. The others keep their
    // places: target (3, 1) shows store (1, 0), which is 20, and (4, 2) shows (2, 1), which is 60.
    s.Draw(t, 0, &target, KrColorFilter(), KrRect(3, 0, 7, 7));  // cuts column 2
    EXPECT_EQ(red(2, 1), 0);
    EXPECT_EQ(red(3, 1), 20);
    EXPECT_EQ(red(4, 2), 60);

    // Scaled 2.0 by Draw: nothing; by DrawScaled: every source pixel twice.
    std::fill(mem.begin(), mem.end(), 0);
    t.x = t.y = 0;
    t.xScale = t.yScale = 4096;
    s.Draw(t, 0, &target, KrColorFilter(), KrRect(0, 0, 7, 7));
    EXPECT_EQ(red(0, 0), 0);
    // The clip starts one pixel inside the picture and must not shift which store pixel is taken.
    // Target (3, 1) still reads store (3 / 2, 1 / 2) = (1, 0), red 20.
    s.DrawScaled(t, &target, KrColorFilter(), KrRect(1, 1, 7, 7));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(red(x, y), x && y ? 10 * (3 * (y / 2) + x / 2 + 1) : 0) << x << "," << y;
    EXPECT_EQ(red(6, 0), 0);
}

TEST(CanvasResource, NewCanvasIsTransparentWithTheNextId)
{
    // The order of the two matters, as the second must get the id after the first.
    KrCanvasResource a("a", 20, 20), b("b", 1, 1);
    EXPECT_EQ(b.Id(), a.Id() + 1);
    EXPECT_EQ(a.Type(), KR_CANVAS_RESOURCE);
    EXPECT_EQ(a.TypeName(), vekString("Canvas"));
    EXPECT_EQ(a.ToCanvasResource(), &a);
    EXPECT_TRUE(a.Store().HasAlpha());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(pixel(a.Store(), x, y), 0u);
}

TEST(CanvasResource, CollisionMapsFollowAlphaScaleAndRefresh)
{
    KrCanvasResource c("c", 2, 2);
    // Both pixels are black, one opaque and one with alpha 1. The map goes by alpha alone, and any
    // alpha but 0 sets the bit.
    setPixel(c.Store(), 0, 0, 0xFF000000u);
    setPixel(c.Store(), 1, 1, 0x01000000u);
    ScaledImage one(2048, 2048), two(4096, 4096);

    KrHitMask* m = c.GetCollisionMap(&one);
    ASSERT_NE(m, nullptr);
    // The same scale gives the same map again and not a second one.
    EXPECT_EQ(c.GetCollisionMap(&one), m);
    EXPECT_TRUE(m->IsSet(0, 0));
    EXPECT_FALSE(m->IsSet(1, 0));
    EXPECT_TRUE(m->IsSet(1, 1));

    // Another scale has a map of its own. At scale 2 a store pixel becomes a 2 x 2 block, so the
    // two set pixels fill the upper left and lower right quarters.
    KrHitMask* m2 = c.GetCollisionMap(&two);
    ASSERT_NE(m2, nullptr);
    ASSERT_EQ(m2->Rows(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(m2->IsSet(x, y), (x < 2) == (y < 2)) << x << "," << y;

    // New pixels and a refresh: the next request sees them.
    setPixel(c.Store(), 1, 0, 0x80FFFFFFu);
    c.Refresh();
    // The map is asked for again, since one taken before the refresh need not show the new pixel.
    m = c.GetCollisionMap(&one);
    EXPECT_TRUE(m->IsSet(1, 0));

    // Too large a map is none.
    ScaledImage vast(1 << 30, 1 << 30);
    EXPECT_EQ(c.GetCollisionMap(&vast), nullptr);
}

// A stored canvas of no columns and a vast number of rows holds no pixel:
// its maps are made at once, whatever their height.
TEST(CanvasResource, MapsOfAStoreWithoutColumnsTakeNoWork)
{
    const int32_t keep = gameDataVersion;
    gameDataVersion = 16;
    for (uint32_t flags : {0u, 1u}) {
        Bytes record = writeCanvasPixels(flags, 0, 0, Bytes(), 16);
        // Only the height is patched. With no columns the record still needs no pixel data, so
        // about 1.6 billion rows agree with what is stored.
        for (int i = 0; i < 4; ++i) record[8 + i] = uint8_t(0x60000000u >> (8 * i));
        SDL_RWops* rw = SDL_RWFromConstMem(record.data(), int(record.size()));
        KrCanvasResource c("c", 1, 1);
        ASSERT_TRUE(c.Store().Read(rw)) << flags;
        SDL_RWclose(rw);
        ASSERT_EQ(c.Height(), 0x60000000);
        // One scale leaves the size alone and the other shrinks it, yet at 1000 there are still
        // 786432000 rows. A loop over the rows would show as a very slow test, with or without
        // alpha.
        for (int32_t scale : {2048, 1000}) {
            ScaledImage image(scale, scale);
            KrHitMask* m = c.GetCollisionMap(&image);
            ASSERT_NE(m, nullptr);
            // A row takes no words, so the map needs no memory for its rows, and a count over it
            // must not read any.
            EXPECT_EQ(m->WordsPerRow(), 0);
            EXPECT_EQ(KrHitMask::CountSet(0, 0, KrRect(0, 0, 40, 40), m), 0);
        }
    }
    gameDataVersion = keep;
}

// The scaled map against the plain way of making it: the whole store drawn
// scaled into a transparent buffer, then every pixel's alpha byte tested.
TEST(CanvasResource, ScaledMapsMatchTheScaledDrawPixelForPixel)
{
    std::mt19937 rng(7);
    // Covers growing, shrinking, scales just beside one, and axes that differ widely.
    const int32_t scales[][2] = {{4096, 4096}, {1000, 1000}, {3001, 700}, {2049, 2047}, {20000, 300}, {100, 9000}};
    for (int round = 0; round < 6; ++round) {
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 40);
        KrCanvasResource c("c", w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Long transparent gaps, low alphas and opaque runs.
                const uint32_t r = rng() % 8;
                // Half the pixels are transparent, an eighth have alpha 1 to 15, an eighth are
                // opaque and the rest take any alpha. The low ones catch a map that asks for more
                // than a nonzero alpha.
                const uint32_t alpha = r < 4 ? 0 : r == 4 ? 1 + rng() % 15 : r == 5 ? 255 : rng() % 256;
                setPixel(c.Store(), x, y, alpha << 24 | (rng() & 0xFFFFFF));
            }
        for (const auto& scale : scales) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(scale[0]) + "," +
                         std::to_string(scale[1]));
            ScaledImage image(scale[0], scale[1]);
            KrHitMask* m = c.GetCollisionMap(&image);
            ASSERT_NE(m, nullptr);
            // The 64 adds 1/32 of a pixel before the fraction is cut, so a scale just below one
            // does not lose a pixel: one row at 2047 gives (2047 + 64) >> 11 = 1, where 2047 >> 11
            // would be 0. The product is taken in 64 bits.
            const int sw = int((int64_t(w) * scale[0] + 64) >> 11), sh = int((int64_t(h) * scale[1] + 64) >> 11);
            ASSERT_EQ(m->Rows(), sh);
            ASSERT_EQ(m->WordsPerRow(), (sw + 31) / 32);
            std::vector<uint8_t> drawn(size_t(sw) * size_t(sh) * 4, 0);
            KrPaintTarget target;
            ASSERT_TRUE(target.InitForMemory(sw, sh, drawn.data()));
            KrTransform t;
            t.xScale = scale[0];
            t.yScale = scale[1];
            c.Store().DrawScaled(t, &target, KrColorFilter(), KrRect(0, 0, sw - 1, sh - 1));
            // Differences are summed and checked once per map, so a broken map gives one failure
            // and not one for every pixel.
            int wrong = 0;
            for (int y = 0; y < sh; ++y) {
                for (int x = 0; x < sw; ++x) wrong += m->IsSet(x, y) != (drawn[(size_t(y) * sw + x) * 4 + 3] != 0);
                // Bits past the scaled width must be clear up to the end of the last word. At 33
                // columns these are bits 33 to 63.
                for (int x = sw; x < m->WordsPerRow() * 32; ++x) wrong += m->IsSet(x, y);
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(CanvasResource, WithoutAlphaEveryPixelCollidesAtAnyScale)
{
    KrCanvasResource c("c", 3, 2);
    // Create replaces the transparent store of the new canvas with one that has no alpha.
    ASSERT_TRUE(c.Store().Create(3, 2, false));
    ScaledImage two(4096, 4096);
    KrHitMask* m = c.GetCollisionMap(&two);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Rows(), 4);
    // 3 x 2 at scale 2 is 6 x 4 pixels, and all 24 are set.
    EXPECT_EQ(KrHitMask::CountSet(0, 0, KrRect(0, 0, 5, 3), m), 24);
    // The map does not depend on the pixels, so a refresh keeps it.
    c.Refresh();
    EXPECT_EQ(c.GetCollisionMap(&two), m);
}

// The resources outlive the engine, whose tree deletes the canvases.
class CanvasTest : public EngineTest {
protected:
    // The list holds pointers, so one handed out earlier stays good when the list grows.
    KrCanvasResource* Resource(int w, int h)
    {
        resources.emplace_back(new KrCanvasResource("c", w, h));
        return resources.back().get();
    }
    // Takes the position in whole pixels and turns it into fixed point. The tree owns the canvas
    // from here on, and no parent puts it at the top level.
    KrCanvas* Shown(KrCanvasResource* r, int x, int y, KrImNode* parent = nullptr)
    {
        KrCanvas* c = new KrCanvas(r);
        c->SetPos(x * 2048, y * 2048);
        Tree()->AddNode(c, parent);
        return c;
    }
    std::vector<std::unique_ptr<KrCanvasResource>> resources;
};

TEST_F(CanvasTest, RefreshRedrawsTheCanvasesShowingIt)
{
    KrCanvasResource c("c", 20, 20);
    SolidImage* shown = new SolidImage(4, 4, 1, 2, 3);
    Tree()->AddNode(shown, nullptr);
    engine->Draw();
    // The first draw has to leave the image valid, or finding it invalid after the refresh would
    // prove nothing.
    ASSERT_FALSE(shown->IsInvalid());
    c.AddCanvas(shown);
    EXPECT_EQ(c.NumCanvases(), 1);
    c.Refresh();
    EXPECT_TRUE(shown->IsInvalid());
    // The image is taken off the list again because the resource is a local that ends before the
    // tree's image does.
    c.RemoveCanvas(shown);
    EXPECT_EQ(c.NumCanvases(), 0);
}

TEST_F(CanvasTest, BoundsFollowTheCompositeScale)
{
    KrCanvasResource* r = Resource(100, 50);
    KrCanvas* c = Shown(r, 10, 20);
    // Here the scale applies to the whole size: 100 wide at scale 2 from column 10 ends at 10 +
    // 200 - 1 = 209, and at half scale at 10 + 50 - 1 = 59.
    const struct {
        int32_t scale;
        KrRect bounds;
    } cases[] = {{2048, KrRect(10, 20, 109, 69)}, {4096, KrRect(10, 20, 209, 119)}, {1024, KrRect(10, 20, 59, 44)}};
    for (const auto& k : cases) {
        c->SetScale(k.scale, k.scale);
        // The draw brings the composite scale and the bounds up to date before they are read.
        engine->Draw();
        EXPECT_EQ(c->Bounds(), k.bounds) << k.scale;
        KrRect queried;
        c->QueryBoundingBox(&queried);
        EXPECT_EQ(queried, k.bounds) << k.scale;
    }
    EXPECT_EQ(c->ToCanvas(), c);
    EXPECT_EQ(c->Resource(), r);
}

TEST_F(CanvasTest, DrawsItsPixelsAtScaleOneOnly)
{
    KrCanvasResource* r = Resource(20, 20);
    setPixel(r->Store(), 0, 0, 0xFF0000C8);
    // The last store pixel lands at 3 + 19 = 22 and 4 + 19 = 23.
    setPixel(r->Store(), 19, 19, 0xFF00C800);
    setPixel(r->Store(), 1, 0, 0x00FFFFFF);  // transparent: not drawn
    KrCanvas* c = Shown(r, 3, 4);
    engine->Draw();
    EXPECT_EQ(Rgb(3, 4), 0x0000C8u);
    EXPECT_EQ(Rgb(22, 23), 0x00C800u);
    EXPECT_EQ(Rgb(4, 4), 0u);

    // A scaled canvas is not drawn, though its bounds scale.
    c->SetScale(4096, 4096);
    engine->Draw();
    EXPECT_EQ(Rgb(3, 4), 0u);
    // Scale one comes back first, so that only the visibility can keep the pixel off the screen.
    // This setting stops the drawing but leaves the canvas open to hits.
    c->SetScale(2048, 2048);
    c->SetVisible(KR_DONT_DRAW_ONLY);
    engine->Draw();
    EXPECT_EQ(Rgb(3, 4), 0u);
    EXPECT_TRUE(c->HitTest(3, 4, 0, nullptr));
}

TEST_F(CanvasTest, HitsThePixelsOfTheBlock)
{
    KrCanvasResource* withAlpha = Resource(20, 20);
    setPixel(withAlpha->Store(), 5, 5, 0x01000000);
    KrCanvasResource* opaque = Resource(20, 20);
    opaque->Store().Create(20, 20, false);
    // The pixel gets alpha 0 by hand. In a store without alpha it must count as solid all the
    // same.
    setPixel(opaque->Store(), 5, 5, 0x00000000);
    KrImNode* parent = new KrImNode;
    Tree()->AddNode(parent, nullptr);
    KrCanvas* a = Shown(withAlpha, 0, 0);
    KrCanvas* o = Shown(opaque, 30, 0, parent);
    // Shows the same resource as the first canvas, so one store answers for two scales. The point
    // (10, 34) lies 10 right and 10 below its corner, which is store pixel (5, 5). Column 12 leads
    // to store column 6, which is transparent.
    KrCanvas* scaled = Shown(withAlpha, 0, 24);
    scaled->SetScale(4096, 4096);
    engine->Draw();
    const struct {
        const char* what;
        KrCanvas* canvas;
        int x, y;
        bool hit;
    } cases[] = {
        {"alpha 1 pixel", a, 5, 5, true},
        {"alpha 0 pixel of a store with alpha", a, 6, 5, false},
        {"outside the bounds", a, 20, 5, false},
        {"alpha 0 pixel of a store without alpha", o, 35, 5, true},
        {"any pixel without alpha", o, 49, 19, true},
        {"scaled: the store pixel under the point", scaled, 10, 34, true},
        {"scaled: its neighbour", scaled, 12, 34, false},
    };
    for (const auto& k : cases) {
        KrImageList results;
        EXPECT_EQ(k.canvas->HitTest(k.x, k.y, 0, &results), k.hit) << k.what;
        EXPECT_EQ(results.Count(), k.hit ? 1 : 0) << k.what;
    }
    // Only the parent is hidden. The child takes it over, though its own setting is unchanged.
    parent->SetVisible(0);
    engine->Draw();
    EXPECT_FALSE(o->HitTest(35, 5, 0, nullptr)) << "hidden parent";
    KrColorFilter clear;
    clear.SetAlpha(0);
    clear.UpdateFlags();
    a->SetColor(clear);
    engine->Draw();
    EXPECT_FALSE(a->HitTest(5, 5, 0, nullptr)) << "composite alpha 0";
}

TEST_F(CanvasTest, CanvasesRegisterForTheirLifeAndClonesShareTheResource)
{
    KrCanvasResource* r = Resource(20, 20);
    KrCanvas* first = Shown(r, 0, 0);
    // Set before cloning, so that the null found in the clone shows that user data is not carried
    // over.
    first->SetUserData(this);
    KrCanvas* second = static_cast<KrCanvas*>(first->Clone());
    EXPECT_EQ(second->CanvasResource(), r);
    EXPECT_EQ(second->UserData(), nullptr);
    Tree()->AddNode(second, nullptr);
    // Both canvases are on the resource's list, and the clone made no resource of its own.
    EXPECT_EQ(r->NumCanvases(), 2);
    engine->Draw();
    Tree()->DeleteNode(first);
    // Deleting a canvas must take it off the list, because Refresh goes on to the canvases listed
    // there and would reach a deleted one.
    EXPECT_EQ(r->NumCanvases(), 1);
    r->Refresh();
    EXPECT_TRUE(second->IsInvalid());
    setPixel(r->Store(), 0, 0, 0xFF0000C8);
    engine->Draw();
    EXPECT_EQ(Rgb(0, 0), 0x0000C8u);
}

TEST_F(CanvasTest, SetPosSizeMovesAndResizes)
{
    KrCanvasResource* r = Resource(20, 20);
    KrCanvas* c = Shown(r, 0, 0);
    engine->Draw();
    c->SetPosSize(5, 6, 30, 14);  // a height below 15 leaves the size
    EXPECT_TRUE(Tree()->needsWalk);
    EXPECT_EQ(c->Transform().x, 5 * 2048);
    EXPECT_EQ(c->Transform().y, 6 * 2048);
    EXPECT_EQ(r->Width(), 20);
    // The size belongs to the resource and not to the canvas, so other canvases showing the same
    // resource would change with it.
    c->SetSize(30, 40);
    EXPECT_EQ(r->Width(), 30);
    EXPECT_EQ(r->Height(), 40);
    engine->Draw();
    EXPECT_EQ(c->Bounds(), KrRect(5, 6, 34, 45));
    // A far position wraps as fixed point instead of overflowing.
    c->SetPosSize(1 << 21, -(1 << 21), 0, 0);
    // 2^21 pixels times 2048 is 2^32, which leaves 0 in 32 bits. The size of 0 x 0 passed along is
    // below the limit of 15 and changes nothing.
    EXPECT_EQ(c->Transform().x, 0);
    engine->Draw();
}
