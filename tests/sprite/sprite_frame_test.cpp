/*
 * Checks sprite frames from their stored bytes to the pixels they paint. Pictures are built in
 * memory, encoded by the test-data writer and read back as sprite resources, whose frames are then
 * drawn, hit-tested or copied. Expected results come from a separate blending formula, from a
 * second drawing route, or from an unclipped drawing of the same frame. Tests of on-demand pixels
 * share the gContainer stream, which must be open and reachable through KrFrame::containerStream
 * when a frame first needs its pixels, and both are set back to null afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "core/purgeable.h"
#include "sprite/paint.h"
#include "sprite/pixel_block.h"
#include "sprite_data.h"

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The fill 0x102030 is what the tests expect wherever nothing was painted.
SurfacePtr xrgb(int w, int h)
{
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0), SDL_FreeSurface);
    SDL_FillRect(s.get(), nullptr, 0x00102030);
    return s;
}

// The row step comes from the pitch, which may exceed the width. The top byte has no colour mask
// on these surfaces, so it is cut off before comparing.
uint32_t at(SDL_Surface* s, int x, int y)
{
    return static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xFFFFFF;
}

// A 6x3 picture: an opaque run, a transparent gap, a translucent run with
// an alpha-0 pixel inside it (kept covered), and a second row of 3-byte-like data.
SpritePicture testPicture()
{
    SpritePicture p(6, 3);
    // Coverage is kept apart from alpha because pixel (4, 0) lies in a run although its alpha is
    // 0. Alpha alone could not tell it from the gap at column 2, and the collision map treats the
    // two differently.
    p.covered.assign(18, 0);
    for (int x = 0; x < 2; ++x) p.set(x, 0, 10, 20, 200), p.covered[x] = 1;
    p.set(3, 0, 100, 100, 100, 128), p.covered[3] = 1;
    p.set(4, 0, 50, 60, 70, 0), p.covered[4] = 1;
    p.set(5, 0, 1, 2, 3, 255), p.covered[5] = 1;
    for (int x = 0; x < 6; ++x) p.set(x, 1, uint8_t(40 * x), 7, 9), p.covered[6 + x] = 1;
    for (int x = 1; x < 4; ++x) p.set(x, 2, 255, 255, 255, 64), p.covered[12 + x] = 1;
    return p;
}

// What the frame must put at each pixel: source alpha blending by the
// formula, transparent where no run covers.
uint32_t reference(const SpritePicture& p, int x, int y, uint32_t dst)
{
    // The two ends of the alpha range need their own branches, as the shift by 8 divides by 256
    // and not 255: 48 under alpha 0 would come out as 48 * 255 >> 8 = 47. For pixel (3, 0), 100 at
    // alpha 128 over blue 48 gives (100 * 128 + 48 * 127) >> 8 = 73.
    if (!p.isCovered(x, y)) return dst;
    const uint8_t* s = p.at(x, y);
    int a = s[3];
    if (a == 255) return uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    if (a == 0) return dst;
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        int d = int((dst >> (8 * c)) & 255);
        out |= uint32_t(((s[c] * a + d * (255 - a)) >> 8) & 255) << (8 * c);
    }
    return out;
}

// The container stream that frames read their pixels on demand from.
SDL_RWops* gContainer = nullptr;
// Frames ask for the container through a function pointer, so the tests can change the stream
// behind it by setting gContainer.
SDL_RWops* container()
{
    return gContainer;
}

// Builds a transform from whole pixels, where 2048 stands for one pixel and also for a scale of 1.
KrTransform at(int x, int y, int32_t scale = 2048)
{
    KrTransform t;
    t.x = x * 2048;
    t.y = y * 2048;
    t.xScale = t.yScale = scale;
    return t;
}

}  // namespace

TEST(PixelBlock, WorkedExampleLayout)
{
    SpritePicture p(3, 2);
    p.set(0, 0, 1, 2, 3);
    p.set(1, 0, 4, 5, 6);
    Bytes block = encodePixelBlock(p);
    // Row 1's pixel is 2-byte: make it a separate picture row with bpp 2.
    SpritePicture q(3, 2, 2);
    q.set(2, 1, 0xFF, 0xFF, 0xFF);
    Bytes b2 = encodePixelBlock(q);
    // Splice: line 0 and its segment from the first, line 1 from the second.
    Bytes want = {1,    0,    0,    0, 0, 0, 0, 0,    1,    0,    0,    0, 0, 0, 0,   0, 0, 0, 0,   0,    0x01,
                  0x00, 0x00, 0x88, 0, 0, 0, 0, 0x02, 0x40, 0x00, 0x40, 1, 2, 3, 255, 4, 5, 6, 255, 0xFF, 0xFF};
    // Each source block holds two 8-byte line headers, one 8-byte segment and then its pixels. The
    // splice puts both headers first, then both segments, then both pixel runs: 16 + 16 + 8 + 2 =
    // 42 bytes. The offset fields are still zero at this point.
    Bytes got(block.begin(), block.begin() + 8);
    got.insert(got.end(), b2.begin() + 8, b2.begin() + 16);
    got.insert(got.end(), block.begin() + 16, block.begin() + 24);
    got.insert(got.end(), b2.begin() + 16, b2.begin() + 24);
    got.insert(got.end(), block.begin() + 24, block.end());
    got.insert(got.end(), b2.end() - 2, b2.end());
    ASSERT_EQ(got, want);
    ASSERT_EQ(want.size(), 42u);
    ASSERT_TRUE(krFixPixelBlock(got.data(), got.size(), 3, 2));
    // Offsets from the block's start, not pointers.
    EXPECT_EQ(krBlockU32(&got[4]), 16u);
    EXPECT_EQ(krBlockU32(&got[12]), 24u);
    EXPECT_EQ(krBlockU32(&got[16]), 32u);
    EXPECT_EQ(krBlockU32(&got[24]), 40u);
}

// A frame whose pixel block is bad keeps no pixels and draws nothing; the
// frames after it and the sprite read as they would without it, whether
// the block is read at once or on demand. Only a body that runs short
// fails the record.
TEST(PixelBlock, MalformedBlocksDropOnlyTheirFrame)
{
    ReaderSettingsScope settings;
    SpritePicture p(4, 2);
    for (int x = 0; x < 4; ++x) p.set(x, 0, 1, 1, 1), p.set(x, 1, 2, 2, 2);
    const FrameRecord good = frameFromPicture(p);

    // Finds the second word of a segment: 16 bytes of headers for the two lines, 8 for each
    // earlier segment, then 4 more. Segment 0 gives byte 20 and segment 1 byte 28.
    auto word = [](FrameRecord& f, int seg) { return &f.block[16 + 8 * size_t(seg) + 4]; };
    struct Case {
        const char* name;
        // The helper is passed in as an argument because a lambda that captured it could not
        // become a plain function pointer.
        void (*spoil)(FrameRecord&, uint8_t* (*)(FrameRecord&, int));
    };
    // Each case breaks one rule of an otherwise valid block. The top three bits of a segment's
    // last byte hold the bytes per pixel, hence the 0x1F mask and the shift by 5. Clearing byte 1
    // of segment 1 moves the start of that run from column 2 to 0, on top of the first run.
    const Case cases[] = {
        {"run past the width", [](FrameRecord& f, auto) { f.width = 3; }},
        {"bytes per pixel 5", [](FrameRecord& f, auto w) { w(f, 0)[3] = (w(f, 0)[3] & 0x1F) | (5 << 5); }},
        {"bytes per pixel 1", [](FrameRecord& f, auto w) { w(f, 0)[3] = (w(f, 0)[3] & 0x1F) | (1 << 5); }},
        {"start after end",
         [](FrameRecord& f, auto w) {
             // The run covered only column 0. With the end left at 0 and the start raised to 2, it
             // begins after it ends.
             w(f, 0)[0] = 0;
             w(f, 0)[1] |= 0x40;
         }},
        {"overlapping runs", [](FrameRecord& f, auto w) { w(f, 1)[1] = 0; }},
        {"one byte too many", [](FrameRecord& f, auto) { f.block.push_back(0); }},
        {"packed, with padding", [](FrameRecord& f, auto) { f.block.resize(f.block.size() + 64, 0), f.pack = true; }},
        {"one byte short", [](FrameRecord& f, auto) { f.block.pop_back(); }},
        {"segment count past the block", [](FrameRecord& f, auto) { f.block[0] = 200; }},
        {"more lines than headers", [](FrameRecord& f, auto) { f.height = 40; }},
        {"larger than the frame can hold", [](FrameRecord& f, auto) { f.height = 0; }},
    };
    for (bool onDemand : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (onDemand ? ", on demand" : ""));
            // A new copy for each case, so that no damage carries over to the next.
            FrameRecord bad = good;
            // Two runs on the first line, for the overlap.
            bad.block = encodePixelBlock([] {
                SpritePicture q(4, 2);
                q.set(0, 0, 1, 1, 1), q.set(2, 0, 1, 1, 1), q.set(3, 1, 1, 1, 1);
                return q;
            }());
            c.spoil(bad, word);
            FrameRecord after = good;
            // Both frames are flagged, so in the second pass the good frame is read late as well
            // and must find its own place behind the bad one.
            if (onDemand) bad.flags = after.flags = KR_FRAME_PIXELS_ON_DEMAND;
            SpriteRecord record = oneFrameSprite(bad);
            record.actions[0].frames.push_back(after);
            Bytes body = writeSpriteBody(record);
            gContainer = SDL_RWFromConstMem(body.data(), int(body.size()));
            // Set before anything is drawn or hit, since in the on-demand pass the hit tests below
            // are what loads the pixels. The stream must stay open until they are done.
            KrFrame::containerStream = container;
            std::unique_ptr<KrSpriteResource> sprite(KrSpriteResource::Read(gContainer, onDemand));
            ASSERT_NE(sprite, nullptr);
            ASSERT_EQ(sprite->ActionAt(0)->NumFrames(), 2);
            KrFrame* dropped = sprite->ActionAt(0)->GetFrame(0);
            // The hit test comes first because it triggers the load. Asked beforehand, HasPixels
            // would be false for any frame still waiting for its pixels, and would show nothing
            // about the bad block.
            EXPECT_FALSE(dropped->HitTestPixel(0, 0));
            EXPECT_FALSE(dropped->HasPixels());
            KrFrame* next = sprite->ActionAt(0)->GetFrame(1);
            EXPECT_TRUE(next->HitTestPixel(3, 1));
            EXPECT_TRUE(next->HasPixels());
            KrFrame::containerStream = nullptr;
            SDL_RWclose(gContainer);
            gContainer = nullptr;
        }
    }
    // A body cut anywhere fails cleanly.
    Bytes body = writeSpriteBody(oneFrameSprite(good));
    ASSERT_NE(readSprite(body), nullptr);
    // Tries every length from 0 to one byte short of the whole, so each field of the record gets
    // cut at some point.
    for (size_t n = 0; n < body.size(); ++n) EXPECT_EQ(readSprite(Bytes(body.begin(), body.begin() + n)), nullptr) << n;
}

TEST(SpriteRecord, ActionsFramesAndVersions)
{
    ReaderSettingsScope settings;
    SpriteRecord s;
    s.name = "hero";
    s.id = 77;
    FrameRecord f = frameFromPicture(testPicture(), -3, -1);
    f.deltaX = 9;
    f.flags = 3;
    // Two actions share the name "walk" but have different ids. A lookup by name finds the later
    // one, while the earlier one can still be reached by its id.
    s.actions.push_back({"walk", 5, {f, f}});
    s.actions.push_back({"walk", 6, {f}});
    // A single flat colour repeats enough for packing to make it smaller, which the size
    // comparison below relies on.
    SpritePicture solid(32, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) solid.set(x, y, 9, 8, 7);
    FrameRecord packed = frameFromPicture(solid);
    packed.pack = true;
    s.actions.push_back({"jump", 7, {packed}});
    Bytes body = writeSpriteBody(s);
    SpriteRecord plainJump = s;
    plainJump.actions[2].frames[0].pack = false;
    ASSERT_LT(body.size(), writeSpriteBody(plainJump).size());  // stored packed
    auto r = readSprite(body);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Name() == "hero");
    EXPECT_EQ(r->Id(), 77u);
    EXPECT_EQ(r->NumActions(), 3);
    EXPECT_EQ(r->GetAction(vekString("walk"))->Id(), 6u);  // the later one
    EXPECT_EQ(r->GetActionById(5)->NumFrames(), 2);
    EXPECT_EQ(r->GetAction(vekString("none")), nullptr);
    KrFrame* fr = r->GetActionById(5)->GetFrame(1);
    EXPECT_EQ(fr->flags, 3);
    EXPECT_EQ(fr->deltaX, 9);
    EXPECT_TRUE(fr->HasPixels());
    EXPECT_TRUE(r->GetAction(vekString("jump"))->GetFrame(0)->HasPixels());
    EXPECT_EQ(r->GetActionById(5)->GetFrame(2), nullptr);
    EXPECT_EQ(r->GetActionById(5)->GetFrame(-1), nullptr);

    // A "2.1.1" container: u16 flags and no pixel data; nothing is drawn or hit.
    ReaderSettingsScope old(0);
    // The writer's options have to agree with the reader settings now in force, here minor version
    // 0 and inline strings; otherwise the fields would be read at the wrong places.
    auto o = readSprite(writeSpriteBody(s, {0, false}));
    ASSERT_NE(o, nullptr);
    KrFrame* of = o->GetActionById(5)->GetFrame(0);
    EXPECT_FALSE(of->HasPixels());
    EXPECT_FALSE(of->HitTestPixel(0, 0));
    SurfacePtr surf = xrgb(8, 8);
    KrPaintTarget t(surf.get());
    // The frame's offset is (-3, -1), so drawing at (3, 1) puts its corner at (0, 0). Its pixel
    // (3, 1) is opaque and would change the surface if any pixels had been kept.
    of->Draw(&t, at(3, 1), KrColorFilter(), KrRect(0, 0, 7, 7));
    EXPECT_EQ(at(surf.get(), 3, 1), 0x102030u);
}

TEST(SpriteRecord, StoredStringNames)
{
    ReaderSettingsScope settings;
    // Changed after the scope was made, yet still restored, because the scope saved the values
    // from before its own changes.
    dataStringsStored = true;
    scrambledStrings = true;
    SpriteRecord s = oneFrameSprite(frameFromPicture(testPicture()), "named");
    auto r = readSprite(writeSpriteBody(s, {5, true}));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Name() == "named");
    EXPECT_NE(r->GetAction(vekString("a")), nullptr);
}

// Flagged pixels are read on first use from their place in the container;
// in an unpacked copy of a record they are read at once.
TEST(SpriteRecord, PixelsOnDemand)
{
    ReaderSettingsScope settings;
    FrameRecord f = frameFromPicture(testPicture());
    f.flags = KR_FRAME_PIXELS_ON_DEMAND;
    Bytes file(37, 0xEE);  // the container does not start at 0
    Bytes body = writeSpriteBody(oneFrameSprite(f));
    file.insert(file.end(), body.begin(), body.end());
    gContainer = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_RWseek(gContainer, 37, RW_SEEK_SET);
    std::unique_ptr<KrSpriteResource> lazy(KrSpriteResource::Read(gContainer, true));
    ASSERT_NE(lazy, nullptr);
    KrFrame* fr = lazy->ActionAt(0)->GetFrame(0);
    EXPECT_FALSE(fr->HasPixels());
    // The saved position counts from the start of the container and so includes the 37 bytes ahead
    // of the record.
    EXPECT_GT(fr->savedPosition, 37);
    // A load without a stream must fail and leave the frame able to load later, as it does once
    // the stream is set.
    EXPECT_FALSE(fr->LoadPixels());  // no container stream yet
    KrFrame::containerStream = container;
    // The stream is shared, so a load has to put the position back where it found it, or whoever
    // reads from the container next would go on from the wrong place.
    int before = SDL_RWtell(gContainer);
    EXPECT_TRUE(fr->HitTestPixel(0, 0));
    EXPECT_TRUE(fr->HasPixels());
    EXPECT_EQ(SDL_RWtell(gContainer), before);
    // A purged block is read again at its next use.
    purgeMemory(size_t(1) << 30);
    EXPECT_FALSE(fr->HasPixels());
    EXPECT_TRUE(fr->HitTestPixel(1, 0));
    EXPECT_TRUE(fr->HasPixels());
    KrFrame::containerStream = nullptr;
    SDL_RWclose(gContainer);
    gContainer = nullptr;

    // The frame still carries the on-demand flag, but the caller did not allow late reading. Its
    // pixels are present at once and savedPosition stays 0.
    auto copy = readSprite(body, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ActionAt(0)->GetFrame(0)->HasPixels());
    EXPECT_EQ(copy->ActionAt(0)->GetFrame(0)->savedPosition, 0);
}

TEST(Frame, BoundsAtScale)
{
    KrFrame f;
    f.offsetX = -31;
    f.offsetY = -33;
    f.width = 62;
    f.height = 65;
    KrRect b;
    f.CalcBounds(at(100, 100), &b);
    // Bounds include their last pixel: 100 - 31 = 69 on the left and 69 + 62 - 1 = 130 on the
    // right; 100 - 33 = 67 at the top and 67 + 65 - 1 = 131 at the bottom.
    EXPECT_EQ(b, KrRect(69, 67, 130, 131));
    f.CalcBounds(at(100, 100, 4096), &b);
    // At twice the size the offset grows with the frame: 100 - 62 = 38, and 38 + 124 - 1 = 161.
    EXPECT_EQ(b, KrRect(38, 34, 161, 163));
}

TEST(Frame, DrawMatchesTheReferenceAndClips)
{
    ReaderSettingsScope settings;
    SpritePicture pic = testPicture();
    auto r = readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(pic, -1, -1))));
    ASSERT_NE(r, nullptr);
    KrFrame* f = r->ActionAt(0)->GetFrame(0);
    // Clip edges are inclusive. After the whole surface come a band of columns that cuts the runs,
    // a single line, and a single column that reaches one line below the frame.
    const KrRect clips[] = {{0, 0, 15, 15}, {5, 0, 7, 15}, {0, 4, 15, 4}, {8, 4, 8, 6}};
    for (const KrRect& clip : clips) {
        SurfacePtr s = xrgb(16, 16);
        KrPaintTarget t(s.get());
        f->Draw(&t, at(5, 4), KrColorFilter(), clip);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Drawn at (5, 4) with offset (-1, -1), the frame has its corner at (4, 3).
                int fx = x - 4, fy = y - 3;
                bool inside = fx >= 0 && fx < 6 && fy >= 0 && fy < 3 && clip.HasInside(x, y);
                uint32_t want = inside ? reference(pic, fx, fy, 0x102030) : 0x102030;
                ASSERT_EQ(at(s.get(), x, y), want) << x << "," << y << " clip " << clip.xmin;
            }
    }
}

// The scaled draw clipped at the top-left paints what the unclipped one
// paints in that region.
TEST(Frame, ScaledDrawClippedMatchesUnclipped)
{
    ReaderSettingsScope settings;
    auto r = readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(testPicture()))));
    KrFrame* f = r->ActionAt(0)->GetFrame(0);
    // With 2048 as 1, these are 1.5, about 2.44 and about 0.73 times, so neither stretching nor
    // shrinking falls on whole source pixels.
    for (int32_t scale : {3072, 5000, 1500}) {
        SurfacePtr full = xrgb(40, 40), part = xrgb(40, 40);
        KrPaintTarget tf(full.get()), tp(part.get());
        KrTransform tr = at(3, 2, scale);
        f->Draw(&tf, tr, KrColorFilter(), KrRect(0, 0, 39, 39));
        // The frame's corner is at (3, 2), above and left of this clip. The clipped draw has to
        // begin part of the way through the source and still pick the same source pixels as the
        // full one.
        KrRect clip(7, 5, 39, 39);
        f->Draw(&tp, tr, KrColorFilter(), clip);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(at(part.get(), x, y), clip.HasInside(x, y) ? at(full.get(), x, y) : 0x102030u)
                    << x << "," << y << " scale " << scale;
        KrRect b;
        f->CalcBounds(tr, &b);
        // Frame pixel (0, 0) is opaque, so the first corner of the computed bounds must be
        // painted. This ties CalcBounds to what Draw does.
        EXPECT_NE(at(full.get(), b.xmin, b.ymin), 0x102030u);
    }
}

// Unscaled, unfiltered frames are drawn line by line in one call; that
// walk must leave what drawing run by run through the blitter table leaves,
// on every surface format and on memory, for pictures of every stored depth
// with runs of every length, and under clips that cut runs.
TEST(Frame, UnfilteredRunsMatchTheBlitters)
{
    ReaderSettingsScope settings;
    // A fixed seed gives the same generator sequence on every run, so a failure can be repeated.
    std::mt19937 rng(9);
    std::vector<std::unique_ptr<KrSpriteResource>> sprites;
    for (int bpp : {4, 3, 2}) {
        SpritePicture p(37, 7, bpp);
        p.covered.assign(size_t(p.width) * p.height, 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Gaps now and then, longer runs further down the picture.
                if (int(rng() % 8) < 3 - y / 2) continue;
                const unsigned kind = rng() % 3;
                // Only 4-byte pixels carry alpha. About a third of them are opaque, a third are
                // exactly 0 or 255, and the rest take any value, so a line mixes the special
                // alphas with the blended ones.
                const uint8_t a = bpp != 4 || kind == 0 ? 255
                                  : kind == 1           ? uint8_t(rng() % 2 ? 0 : 255)
                                                        : uint8_t(rng());
                p.set(x, y, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), a);
                p.covered[size_t(y) * p.width + x] = 1;
            }
        sprites.push_back(readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p, -2, 1)))));
        ASSERT_NE(sprites.back(), nullptr);
    }
    struct Format {
        int bpp;
        uint32_t r, g, b;
    } formats[] = {{16, 0xF800, 0x07E0, 0x001F},
                   {16, 0x7C00, 0x03E0, 0x001F},
                   {24, 0xFF0000, 0xFF00, 0xFF},
                   {24, 0xFF, 0xFF00, 0xFF0000},
                   {32, 0xFF0000, 0xFF00, 0xFF},
                   {32, 0xFF, 0xFF00, 0xFF0000},
                   {0, 0, 0, 0}};  // the last: a memory block
    const KrRect clips[] = {{0, 0, 59, 19}, {9, 2, 30, 9}, {0, 3, 12, 19}, {20, 0, 20, 19}, {33, 5, 59, 5}};
    for (const Format& f : formats) {
        std::vector<uint32_t> memA(60 * 20), memB(60 * 20);
        SurfacePtr sa(nullptr, SDL_FreeSurface), sb(nullptr, SDL_FreeSurface);
        KrPaintTarget walked, plain;
        if (f.bpp) {
            sa.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 60, 20, f.bpp, f.r, f.g, f.b, 0));
            sb.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 60, 20, f.bpp, f.r, f.g, f.b, 0));
            walked.Reset(sa.get());
            plain.Reset(sb.get());
        } else {
            ASSERT_TRUE(walked.InitForMemory(60, 20, memA.data()));
            ASSERT_TRUE(plain.InitForMemory(60, 20, memB.data()));
        }
        // Without this check the test could pass while comparing the run-by-run route with itself.
        ASSERT_NE(walked.unfilteredRuns, nullptr) << f.bpp;
        // Clearing the pointer sends this target through the blitter table, which is the reference
        // here.
        plain.unfilteredRuns = nullptr;
        const size_t bytes = size_t(walked.pitch) * walked.height;
        // Both targets begin with the same random bytes. The comparison covers the full pitch, so
        // a stray write into row padding shows up too.
        for (size_t i = 0; i < bytes; ++i) walked.pixels[i] = plain.pixels[i] = uint8_t(rng());
        for (const auto& sprite : sprites)
            for (const KrRect& clip : clips)
                for (int k = 0; k < 3; ++k) {
                    KrFrame* frame = sprite->ActionAt(0)->GetFrame(0);
                    // x runs from -10 to 29 and y from -5 to 14, so some draws hang over the edges
                    // of the 60 x 20 target. The targets are not reset between draws, so
                    // translucent pixels also blend over earlier results.
                    const KrTransform tr = at(int(rng() % 40) - 10, int(rng() % 20) - 5);
                    frame->Draw(&walked, tr, KrColorFilter(), clip);
                    frame->Draw(&plain, tr, KrColorFilter(), clip);
                    ASSERT_EQ(std::memcmp(walked.pixels, plain.pixels, bytes), 0)
                        << f.bpp << "-bit " << f.r << ", clip " << clip.xmin << "," << clip.ymin;
                }
    }
}

// A clipped draw must leave, inside the clip, what drawing the frame whole
// leaves, and nothing outside it: every clip rectangle over a small target,
// on 32-bit xRGB, 24-bit and 565 surfaces, for a 4-byte frame whose lines
// hold opaque, translucent and transparent runs (long ones too, done
// several pixels at a time) and a 3-byte frame drawn through the table.
TEST(Frame, EveryClipCutsTheUnclippedPicture)
{
    ReaderSettingsScope settings;
    std::mt19937 rng(13);
    std::vector<std::unique_ptr<KrSpriteResource>> sprites;
    for (int bpp : {4, 3}) {
        SpritePicture p(15, 4, bpp);
        p.covered.assign(size_t(p.width) * p.height, 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                // Line 0: gap, opaque, gap, translucent; line 1 one opaque run
                // of 11 pixels; line 2 translucent with alpha 0 inside; line 3
                // single pixels.
                const bool covered = y == 0 ? (x > 0 && x < 5) || x > 6 : y == 1 ? x > 1 && x < 13 : y == 2 || x % 2;
                if (!covered) continue;
                const bool opaque = bpp != 4 || (y == 0 && x < 5) || y == 1 || (y == 3 && x % 4 == 1);
                const uint8_t a = opaque ? 255 : y == 2 && x % 5 == 2 ? 0 : uint8_t(1 + rng() % 254);
                p.set(x, y, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), a);
                p.covered[size_t(y) * p.width + x] = 1;
            }
        sprites.push_back(readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p)))));
        ASSERT_NE(sprites.back(), nullptr);
    }
    // The 15 x 4 frame drawn at (2, 1) leaves two columns free on either side and one line above
    // and below. Clips thus begin and end outside the frame as well as inside it. There are 190
    // column ranges and 21 line ranges, 3990 clips for each sprite and format.
    const int w = 19, h = 6;
    struct Format {
        int bpp;
        uint32_t r, g, b;
    } formats[] = {{32, 0xFF0000, 0xFF00, 0xFF}, {24, 0xFF0000, 0xFF00, 0xFF}, {16, 0xF800, 0x07E0, 0x001F}};
    for (const Format& f : formats) {
        SurfacePtr whole(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bpp, f.r, f.g, f.b, 0), SDL_FreeSurface);
        SurfacePtr cut(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bpp, f.r, f.g, f.b, 0), SDL_FreeSurface);
        KrPaintTarget tw(whole.get()), tc(cut.get());
        ASSERT_NE(tc.unfilteredRuns, nullptr) << f.bpp;
        const size_t bytes = size_t(tw.pitch) * h;
        std::vector<uint8_t> background(bytes);
        for (uint8_t& b : background) b = uint8_t(rng());
        const int bpp = f.bpp / 8;
        for (const auto& sprite : sprites) {
            KrFrame* frame = sprite->ActionAt(0)->GetFrame(0);
            const KrTransform tr = at(2, 1);
            std::memcpy(tw.pixels, background.data(), bytes);
            frame->Draw(&tw, tr, KrColorFilter(), KrRect(0, 0, w - 1, h - 1));
            for (int ymin = 0; ymin < h; ++ymin)
                for (int ymax = ymin; ymax < h; ++ymax)
                    for (int xmin = 0; xmin < w; ++xmin)
                        for (int xmax = xmin; xmax < w; ++xmax) {
                            const KrRect clip(xmin, ymin, xmax, ymax);
                            // Restored for every clip, since translucent pixels would otherwise
                            // blend over the result of the previous one.
                            std::memcpy(tc.pixels, background.data(), bytes);
                            frame->Draw(&tc, tr, KrColorFilter(), clip);
                            // The expected picture is the background with just the clip's rows
                            // copied in from the whole drawing. Any byte changed outside the clip
                            // therefore fails the comparison.
                            std::vector<uint8_t> want = background;
                            for (int y = ymin; y <= ymax; ++y) {
                                const size_t o = size_t(y) * tw.pitch + size_t(xmin) * bpp;
                                std::memcpy(&want[o], tw.pixels + o, size_t(xmax - xmin + 1) * bpp);
                            }
                            ASSERT_EQ(std::memcmp(tc.pixels, want.data(), bytes), 0)
                                << f.bpp << "-bit, clip " << xmin << "," << ymin << " - " << xmax << "," << ymax;
                        }
        }
    }
}

TEST(Frame, HitTestPixel)
{
    ReaderSettingsScope settings;
    SpritePicture rgb(2, 1, 3);
    rgb.set(0, 0, 1, 2, 3);
    struct Case {
        const SpritePicture pic;
        int x, y;
        bool hit;
    };
    // A hit needs a covered pixel whose alpha is not 0: alpha 128 counts, and so does a 3-byte
    // pixel, which stores no alpha. Points outside the frame miss, and must not read beyond the
    // picture.
    const Case cases[] = {
        {testPicture(), 0, 0, true},  {testPicture(), 2, 0, false},  // transparent gap
        {testPicture(), 4, 0, false},                                // alpha 0 inside a run
        {testPicture(), 3, 0, true},  {testPicture(), 6, 0, false}, {testPicture(), 0, -1, false}, {rgb, 0, 0, true},
    };
    for (const Case& c : cases) {
        auto r = readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(c.pic))));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ActionAt(0)->GetFrame(0)->HitTestPixel(c.x, c.y), c.hit) << c.x << "," << c.y;
    }
}

TEST(Frame, CollisionMapCoversEveryRunOnce)
{
    ReaderSettingsScope settings;
    const SpritePicture p = testPicture();
    auto r = readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p))));
    ASSERT_NE(r, nullptr);
    KrAction* a = r->ActionAt(0);
    KrHitMask* m = a->GetCollisionMap(2048, 2048, 0);
    ASSERT_NE(m, nullptr);
    // Covered pixels are set whatever their alpha (column 4 has alpha 0).
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) EXPECT_EQ(m->IsSet(x, y), p.isCovered(x, y)) << x << "," << y;
    // Made once: a later request at another scale gets the same map.
    EXPECT_EQ(a->GetFrame(0)->CreateCollisionMap(4096, 4096), m);
    // The map keeps the scale of the first request, so the request at 4096 did not rebuild it.
    EXPECT_EQ(m->XScale(), 2048);
    // The action has one frame, so index 1 is just past the end and -1 just before the start.
    EXPECT_EQ(a->GetCollisionMap(2048, 2048, 1), nullptr);
    EXPECT_EQ(a->GetCollisionMap(2048, 2048, -1), nullptr);

    // A frame with a size but no pixel block has nothing to build a map from.
    KrFrame none;
    none.width = 4;
    none.height = 2;
    EXPECT_EQ(none.CreateCollisionMap(2048, 2048), nullptr);

    // A frame far wider than its runs gets no map and no copy.
    FrameRecord wide = frameFromPicture(p);
    wide.width = 1 << 30;
    auto w = readSprite(writeSpriteBody(oneFrameSprite(wide)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ActionAt(0)->GetCollisionMap(2048, 2048, 0), nullptr);
    int dx, dy;
    EXPECT_EQ(w->ActionAt(0)->GetFrame(0)->CreateCanvasResource(&dx, &dy), nullptr);
}

TEST(Frame, CanvasCopyHasATransparentBorder)
{
    ReaderSettingsScope settings;
    SpritePicture p(2, 2);
    p.set(0, 0, 10, 20, 30);
    p.set(1, 0, 100, 120, 200, 128);
    p.set(1, 1, 1, 2, 3);
    auto r = readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(p, -3, 5))));
    ASSERT_NE(r, nullptr);
    int dx = 0, dy = 0;
    std::unique_ptr<KrCanvasResource> c(r->ActionAt(0)->GetFrame(0)->CreateCanvasResource(&dx, &dy));
    ASSERT_NE(c, nullptr);
    // The two outputs are the frame's offset (-3, 5) with the signs turned; the one-pixel border
    // is not counted in them.
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -5);
    EXPECT_EQ(c->Name(), vekString("fromSprite"));
    // The 2 x 2 picture gains one pixel on each side, so frame pixel (x, y) lies at (x + 1, y + 1)
    // in the canvas.
    ASSERT_EQ(c->Width(), 4);
    ASSERT_EQ(c->Height(), 4);
    EXPECT_TRUE(c->Store().HasAlpha());
    auto px = [&](int x, int y) {
        const uint8_t* q = c->Store().Row(y) + 4 * x;
        return std::vector<int>{q[0], q[1], q[2], q[3]};
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(px(i, 0), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(px(i, 3), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(px(0, i), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(px(3, i), (std::vector<int>{0, 0, 0, 0}));
    }
    // Opaque colours are copied unchanged. Scaling them by alpha with the same shift would turn 10
    // into 10 * 255 >> 8 = 9.
    EXPECT_EQ(px(1, 1), (std::vector<int>{10, 20, 30, 255}));
    // Colours are stored already multiplied by alpha: 100, 120 and 200 at alpha 128 become 50, 60
    // and 100.
    EXPECT_EQ(px(2, 1), (std::vector<int>{100 * 128 >> 8, 120 * 128 >> 8, 200 * 128 >> 8, 128}));
    EXPECT_EQ(px(1, 2), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(px(2, 2), (std::vector<int>{1, 2, 3, 255}));
}

TEST(Action, FrameTimer)
{
    struct Case {
        int32_t rate;
        double fps;
        const char* due;  // ticks 1..6
    };
    // Rate 15 at 30 ticks a second is due on every other tick, and at 60 on ticks 1 and 5. A rate
    // above the tick rate is still due just once a tick. A rate or fps of 0 makes every tick due,
    // and -150000 gives the same pattern as 15.
    const Case cases[] = {
        {15, 30, "101010"}, {30, 30, "111111"}, {45, 30, "111111"}, {-150000, 30, "101010"},
        {0, 30, "111111"},  {15, 60, "100010"}, {15, 0, "111111"},
    };
    for (const Case& c : cases) {
        KrAction* a = KrAction::CreateInMemory(vekString("x"), vekString(), 0, 0, 0, 0, c.rate);
        // The timer's state belongs to the caller and is updated by each call, so it must start at
        // 0 for every case. From 0 the first tick is due at once.
        double acc = 0;
        std::string got;
        for (int i = 0; i < 6; ++i) got += a->FrameTimerDue(acc, c.fps) ? '1' : '0';
        // A mismatch is reported without leaving the loop, so the action is still deleted below.
        EXPECT_EQ(got, c.due) << c.rate << " at " << c.fps;
        delete a;
    }
}
