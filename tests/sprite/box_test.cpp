// Box images: the bounds of the three shapes, which pixels each draws under
// a clip, the shape hit test, cloning, and the box resource.
#include "engine_fixture.h"
#include "sprite/box.h"
#include <string>

namespace {

// The casts cut toward zero, but -1.5 and 3.9 come through with their fraction kept, so the
// rounding down seen in the bounds test is done by CalcBounds and not here. A position must fit
// 32-bit fixed point: -1e6 gives -2048000000, close to the lowest value possible.
KrTransform at(double x, double y, double scale = 1.0)
{
    KrTransform t;
    t.x = int32_t(x * KR_FIXED_ONE);
    t.y = int32_t(y * KR_FIXED_ONE);
    t.xScale = t.yScale = int32_t(scale * KR_FIXED_ONE);
    return t;
}

// Draws a box into a blank RGBA block and pictures it: '#' drawn, '.' not.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    // The block starts as zeros, because rows() and count() take any nonzero pixel as drawn. A
    // colour that leaves a pixel at 0 would be missed.
    Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}

    // The target is set up over the vector's own memory, so the drawn pixels can be read straight
    // from it afterwards. A failed ASSERT_TRUE leaves only this helper, and the calling test goes
    // on with a blank picture.
    void draw(const KrBoxResource& box, const KrTransform& t, const KrRect& clip)
    {
        KrPaintTarget target;
        ASSERT_TRUE(target.InitForMemory(width, height, pixels.data()));
        box.Draw(&target, t, KrColorFilter(), clip);
    }
    // Rectangles include their last column and row, hence the - 1 for a clip of the whole block.
    void draw(const KrBoxResource& box, const KrTransform& t) { draw(box, t, KrRect(0, 0, width - 1, height - 1)); }
    // A newline ends every row, the last one too, so a 7 x 5 picture is five groups of seven
    // characters and a newline.
    std::string rows() const
    {
        std::string out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) out += pixels[size_t(y) * width + x] ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    int count() const
    {
        int n = 0;
        for (uint32_t p : pixels) n += p != 0;
        return n;
    }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

constexpr uint32_t kRed = 0xFFFF0000;

}  // namespace

TEST(BoxResource, IsABoxWithItsOwnIdAndAlphaFlag)
{
    KrBoxResource first("a", 1, 1, 0xFF00FF00, KR_BOX_FILLED);
    KrBoxResource second("b", 1, 1, 0x8000FF00, KR_BOX_OUTLINE);
    // The ids follow one another only while no other box resource is made between these two lines.
    EXPECT_EQ(second.Id(), first.Id() + 1);
    EXPECT_GE(first.Id(), 1u);
    // The flag follows the top byte of the colour: 0xFF needs no blending, 0x80 does.
    EXPECT_FALSE(first.HasAlpha());
    EXPECT_TRUE(second.HasAlpha());
    // The queries go through the base class, as code holding a mixed set of resources would ask
    // them.
    KrResource* r = &first;
    EXPECT_EQ(r->Type(), KR_BOX_RESOURCE);
    EXPECT_TRUE(r->TypeName() == "Box");
    EXPECT_EQ(r->ToBoxResource(), &first);
    EXPECT_EQ(r->ToSpriteResource(), nullptr);
    EXPECT_EQ(r->ToFontResource(), nullptr);
    // A box has no scale cache to report, even for scale one, and no hit mask either.
    EXPECT_FALSE(r->IsScaleCached(2048, 2048));
    EXPECT_EQ(r->GetCollisionMap(nullptr), nullptr);
}

TEST(BoxResource, BoundsAtATransform)
{
    // Bounds include their last pixel: 10 x 4 at (5, 7) ends at 5 + 10 - 1 = 14 and 7 + 4 - 1 =
    // 10. A scale applies to the offset of that last pixel, not to the size, so at scale 2 the
    // width 10 ends at 9 * 2 = 18.
    const struct {
        const char* what;
        int kind, w, h;
        KrTransform t;
        KrRect bounds;
    } cases[] = {
        {"filled", KR_BOX_FILLED, 10, 4, at(5, 7), KrRect(5, 7, 14, 10)},
        {"outline", KR_BOX_OUTLINE, 10, 4, at(5, 7), KrRect(5, 7, 14, 10)},
        {"cross centred", KR_BOX_CROSS, 11, 11, at(20, 20), KrRect(15, 15, 25, 25)},
        {"even cross", KR_BOX_CROSS, 4, 2, at(0, 0), KrRect(-2, -1, 1, 0)},
        {"position rounds down", KR_BOX_FILLED, 2, 2, at(-1.5, 3.9), KrRect(-2, 3, -1, 4)},
        {"scale 2", KR_BOX_FILLED, 10, 4, at(0, 0, 2.0), KrRect(0, 0, 18, 6)},
        {"scale rounds down", KR_BOX_CROSS, 11, 11, at(0, 0, 0.5), KrRect(-3, -3, 2, 2)},
    };
    for (const auto& c : cases) {
        KrBoxResource box("b", c.w, c.h, kRed, c.kind);
        KrRect b;
        // A cross is placed by its centre: 11 wide at 20 begins at 20 - 5 = 15, and 4 wide at 0
        // runs from -2 to 1. At scale 0.5 both ends of the 11 wide cross round down, -2.5 to -3
        // and 2.5 to 2.
        box.CalcBounds(c.t, &b);
        EXPECT_EQ(b, c.bounds) << c.what << ": " << b.xmin << "," << b.ymin << " " << b.xmax << "," << b.ymax;
    }
}

TEST(BoxResource, ShapesAndTheirClippedEdges)
{
    // Clipping removes pixels and does not move a shape's lines: an outline cut at its left shows
    // no new border along the clip. A cross is expected to draw nothing once its centre is outside
    // the clip, even where its centre row still reaches into it. Zero and negative sizes draw
    // nothing, and the largest sizes check that the far edge is worked out without wrapping into
    // view.
    const struct {
        const char* what;
        int kind, w, h;
        KrTransform t;
        KrRect clip;
        const char* picture;
    } cases[] = {
        {"filled", KR_BOX_FILLED, 3, 2, at(1, 1), KrRect(0, 0, 6, 4), ".......\n.###...\n.###...\n.......\n.......\n"},
        {"outline", KR_BOX_OUTLINE, 4, 3, at(1, 1), KrRect(0, 0, 6, 4),
         ".......\n.####..\n.#..#..\n.####..\n.......\n"},
        {"outline without its left edge", KR_BOX_OUTLINE, 4, 3, at(1, 1), KrRect(2, 0, 6, 4),
         ".......\n..###..\n....#..\n..###..\n.......\n"},
        {"outline without its top and right edges", KR_BOX_OUTLINE, 4, 3, at(1, 1), KrRect(0, 2, 3, 4),
         ".......\n.......\n.#.....\n.###...\n.......\n"},
        {"one-row outline", KR_BOX_OUTLINE, 3, 1, at(1, 1), KrRect(0, 0, 6, 4),
         ".......\n.###...\n.......\n.......\n.......\n"},
        {"cross", KR_BOX_CROSS, 5, 3, at(3, 2), KrRect(0, 0, 6, 4), ".......\n...#...\n.#####.\n...#...\n.......\n"},
        {"cross clipped around its centre", KR_BOX_CROSS, 5, 3, at(3, 2), KrRect(2, 2, 6, 4),
         ".......\n.......\n..####.\n...#...\n.......\n"},
        {"cross whose centre is clipped away", KR_BOX_CROSS, 5, 3, at(3, 2), KrRect(4, 0, 6, 4),
         ".......\n.......\n.......\n.......\n.......\n"},
        {"filled beyond the target's edge", KR_BOX_FILLED, 4, 4, at(5, 3), KrRect(0, 0, 6, 4),
         ".......\n.......\n.......\n.....##\n.....##\n"},
        {"zero width", KR_BOX_FILLED, 0, 3, at(1, 1), KrRect(0, 0, 6, 4),
         ".......\n.......\n.......\n.......\n.......\n"},
        {"negative size", KR_BOX_OUTLINE, -3, -2, at(4, 3), KrRect(0, 0, 6, 4),
         ".......\n.......\n.......\n.......\n.......\n"},
        {"the largest size, placed far left", KR_BOX_FILLED, INT32_MAX, 2, at(-1e6, 1), KrRect(0, 0, 6, 4),
         ".......\n#######\n#######\n.......\n.......\n"},
        {"the largest size at scale 8", KR_BOX_OUTLINE, INT32_MAX, INT32_MAX, at(1, 1, 8), KrRect(0, 0, 6, 4),
         ".......\n.######\n.#.....\n.#.....\n.#.....\n"},
    };
    for (const auto& c : cases) {
        KrBoxResource box("b", c.w, c.h, kRed, c.kind);
        // The size has to match the pictures above, seven columns by five rows.
        Picture p(7, 5);
        p.draw(box, c.t, c.clip);
        EXPECT_EQ(p.rows(), c.picture) << c.what;
    }
}

TEST(BoxResource, LargeCrossDrawsItsCentreRowAndColumn)
{
    KrBoxResource cross("c", 11, 11, kRed, KR_BOX_CROSS);
    Picture p(32, 32);
    p.draw(cross, at(20, 20));
    // The row and the column have 11 pixels each and share the centre: 11 + 11 - 1 = 21. As the
    // loop finds those same 21 pixels drawn, the count also proves that no others are.
    EXPECT_EQ(p.count(), 21);
    for (int i = 15; i <= 25; ++i) {
        EXPECT_NE(p.at(i, 20), 0u) << i;
        EXPECT_NE(p.at(20, i), 0u) << i;
    }
}

TEST(BoxResource, TranslucentPixelsAreBlendedOnce)
{
    // Where the edges of an outline or the lines of a cross meet, the pixel
    // is drawn once, so it blends like every other pixel of the shape.
    for (int kind : {KR_BOX_OUTLINE, KR_BOX_CROSS}) {
        KrBoxResource box("t", 5, 5, 0x80FF0000, kind);
        Picture p(8, 8);
        // An opaque blue ground makes the red blend visible. On a blank block the result of a
        // second blend would be harder to tell apart.
        for (uint32_t& px : p.pixels) px = 0xFF0000FF;
        p.draw(box, at(2, 2));
        // (2, 2) is the outline's top left corner and the cross's centre.
        const uint32_t edge = kind == KR_BOX_OUTLINE ? p.at(3, 2) : p.at(2, 1);
        // The edge pixel compared with lies on one line only: (3, 2) in the outline's top row, (2,
        // 1) in the cross's centre column. A pixel blended twice would be redder than it.
        const uint32_t corner = p.at(2, 2);
        // Without this check the next one would also pass if nothing had been drawn, with both
        // pixels still blue.
        EXPECT_NE(edge, 0xFF0000FFu) << kind;
        EXPECT_EQ(corner, edge) << kind;
    }
}

TEST(BoxResource, NothingIsDrawnOnAnOpenGLTargetOrUnderAFilterWithoutBlitter)
{
    KrBoxResource box("b", 3, 3, kRed, KR_BOX_FILLED);
    Picture p(4, 4);
    KrPaintTarget target;
    ASSERT_TRUE(target.InitForMemory(4, 4, p.pixels.data()));
    KrColorFilter none;
    none.identity = 0;  // neither identity nor any flag: no blitter
    box.Draw(&target, at(0, 0), none, KrRect(0, 0, 3, 3));
    EXPECT_EQ(p.count(), 0);
    // The target and its memory stay the same and the filter is now the default one, so the flag
    // alone must stop the drawing.
    target.openGL = 1;
    box.Draw(&target, at(0, 0), KrColorFilter(), KrRect(0, 0, 3, 3));
    EXPECT_EQ(p.count(), 0);
}

class BoxImage : public EngineTest {};

TEST_F(BoxImage, DrawsInTheTreeAndAnswersItsQueries)
{
    KrBox* box = new KrBox(4, 2, 0xFF0000C8, KR_BOX_FILLED);
    box->SetPos(3 * 2048, 5 * 2048);
    // The tree deletes the nodes added to it, so the test keeps a plain pointer and does not free
    // it.
    Tree()->AddNode(box, nullptr);
    engine->Draw();
    EXPECT_EQ(Rgb(3, 5), 0x000000C8u);
    EXPECT_EQ(Rgb(6, 6), 0x000000C8u);
    // A width of 4 from column 3 ends at column 6, so column 7 is the first one beside the box.
    EXPECT_EQ(Rgb(7, 6), 0u);
    EXPECT_EQ(box->Bounds(), KrRect(3, 5, 6, 6));
    KrRect queried;
    box->QueryBoundingBox(&queried);
    EXPECT_EQ(queried, box->Bounds());
    EXPECT_EQ(box->ToBox(), box);
    EXPECT_EQ(box->ToImage(), box);
    EXPECT_EQ(box->Resource(), box->BoxResource());
    // A box made from a size and a colour builds its own resource, under this fixed name.
    EXPECT_TRUE(box->Resource()->Name() == "created");
}

TEST_F(BoxImage, HitsFollowTheShapeUnlessTheWholeBoxIsAsked)
{
    KrBox* outline = new KrBox(6, 6, kRed, KR_BOX_OUTLINE);
    outline->SetPos(2 * 2048, 2 * 2048);
    KrBox* cross = new KrBox(5, 5, kRed, KR_BOX_CROSS);
    cross->SetPos(30 * 2048, 20 * 2048);
    Tree()->AddNode(outline, nullptr);
    Tree()->AddNode(cross, nullptr);
    engine->Draw();
    // The outline covers 2 to 7 both ways. The cross covers columns 28 to 32 and rows 18 to 22
    // around (30, 20). With flags 1 the whole bounds count as the shape, but a point outside them
    // still misses.
    const struct {
        const char* what;
        KrBox* box;
        int x, y, flags;
        bool hit;
    } cases[] = {
        {"outline border", outline, 2, 4, 0, true},
        {"outline far border", outline, 7, 7, 0, true},
        {"inside the outline, off its border", outline, 4, 4, 0, false},
        {"the same point, whole box", outline, 4, 4, 1, true},
        {"outside the outline", outline, 8, 4, 1, false},
        {"cross centre row", cross, 28, 20, 0, true},
        {"cross centre column", cross, 30, 22, 0, true},
        {"between the cross's lines", cross, 29, 19, 0, false},
        {"whole cross, upper left", cross, 29, 19, 1, true},
        {"whole cross, lower right", cross, 32, 22, 1, true},
    };
    for (const auto& c : cases) {
        // A fresh list for each case shows that a hit adds exactly one image and a miss adds none.
        KrImageList results;
        EXPECT_EQ(c.box->HitTest(c.x, c.y, c.flags, &results), c.hit) << c.what;
        EXPECT_EQ(results.Count(), c.hit ? 1 : 0) << c.what;
    }
}

TEST_F(BoxImage, HiddenUnhittableAndTransparentBoxesAreNeverHit)
{
    KrBox* box = new KrBox(4, 4, kRed, KR_BOX_FILLED);
    Tree()->AddNode(box, nullptr);
    engine->Draw();
    // The box must be hittable at first, or the misses below would prove nothing.
    ASSERT_TRUE(box->HitTest(1, 1, 0, nullptr));

    KrColorFilter clear;
    clear.SetAlpha(0);
    clear.UpdateFlags();
    box->SetColor(clear);
    // Colour and visibility take effect on hits after a draw, so one follows each of those
    // changes. The SetHitTest switch is checked with no draw between.
    engine->Draw();
    // Asking for the whole box rules out the shape as the reason for the miss.
    EXPECT_FALSE(box->HitTest(1, 1, 1, nullptr));
    box->SetColor(KrColorFilter());
    engine->Draw();
    box->SetHitTest(false);
    EXPECT_FALSE(box->HitTest(1, 1, 1, nullptr));
    box->SetHitTest(true);
    box->SetVisible(0);
    engine->Draw();
    EXPECT_FALSE(box->HitTest(1, 1, 1, nullptr));
}

TEST_F(BoxImage, ACloneOwnsANewResourceOfTheSameShape)
{
    // The resource is declared outside the inner block because it must outlive the box that shows
    // it.
    KrBoxResource shared("widget plate", 7, 3, 0x80102030, KR_BOX_CROSS);
    {
        KrBox shown(&shared);
        // The clone is not added to a tree, so the test has to own it.
        std::unique_ptr<KrImNode> copy(shown.Clone());
        ASSERT_NE(copy->ToBox(), nullptr);
        KrBoxResource* r = copy->ToBox()->BoxResource();
        EXPECT_NE(r, &shared);
        EXPECT_EQ(r->Width(), 7);
        EXPECT_EQ(r->Height(), 3);
        EXPECT_EQ(r->Colour(), 0x80102030u);
        EXPECT_EQ(r->Kind(), KR_BOX_CROSS);
        EXPECT_TRUE(r->HasAlpha());
    }
    // The box that only showed it left the shared resource alone.
    EXPECT_EQ(shared.Width(), 7);
}
