// A canvas actor's node, its pen and what the drawing operations leave in
// its pixels (bytes blue, green, red, alpha).
#include "runtime/world/canvas_pen.h"
#include "runtime/world/actor_slow_canvas.h"
#include "sprite/canvas.h"
#include "sprite/canvas_resource.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "tests/runtime/actor_fixture.h"
#include <cmath>
#include <set>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>;

class ActorCanvas : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        board = new ActorEdit("board", nullptr, false, ACTOR_TYPE_CANVAS, 16, 16);
    }
    KrPixelStore& store() { return board->CanvasResource()->Store(); }
    const uint8_t* at(int x, int y) { return store().Row(y) + x * 4; }
    // The pixels that no longer hold the new canvas's black of alpha 1.
    Points drawn()
    {
        Points p;
        for (int y = 0; y < store().Height(); ++y)
            for (int x = 0; x < store().Width(); ++x)
                if (at(x, y)[3] != 1 || at(x, y)[0] || at(x, y)[1] || at(x, y)[2]) p.insert({x, y});
        return p;
    }
    // A walk of the tree clears every node's mark, so that a refresh shows.
    static void markDrawn() { krEngine->Tree()->Walk(); }

    Actor* board = nullptr;
};

TEST_F(ActorCanvas, ACanvasActorShowsACanvasNodeOverItsResource)
{
    KrCanvas* canvas = board->Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(board->GetImage(), canvas);
    EXPECT_EQ(canvas->CanvasResource(), board->CanvasResource());
    EXPECT_EQ(board->FrameImage(), nullptr);
    EXPECT_EQ(canvas->UserData(), board);
    // The frames of other kinds are never canvases.
    Actor* zone = new Actor("zone", nullptr, ACTOR_TYPE_REGION, 8, 8, nullptr, false, -1);
    EXPECT_EQ(zone->GetImage()->ToCanvas(), nullptr);
    EXPECT_EQ(root->GetImage()->ToCanvas(), nullptr);
    EXPECT_EQ(board->GetImage()->ToCanvas(), canvas);
}

TEST_F(ActorCanvas, SetPenLimitsItsValues)
{
    struct Case {
        int r, g, b;
        double transp;
        int size;
        stPenColour colour;
        int penSize;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {255, 0, 0, 0.5, 20, {0, 0, 255, 127}, 15},  // half-transparent red
        {-4, 300, 7, -1, 0, {7, 255, 0, 255}, 1},
        {1, 2, 3, 2, 8, {3, 2, 1, 0}, 8},
        {1, 2, 3, nan, -9, {3, 2, 1, 255}, 1},  // NaN is opaque
    };
    for (const Case& c : cases) {
        board->SetPen(c.r, c.g, c.b, c.transp, c.size);
        ASSERT_NE(board->pen, nullptr);
        EXPECT_EQ(board->pen->colour, c.colour) << c.r << " " << c.transp;
        EXPECT_EQ(board->pen->size, c.penSize);
    }
}

TEST_F(ActorCanvas, PutPixelStampsTheBrushAndStopsAtTheEdge)
{
    board->SetPen(0, 255, 0, 0, 2);
    markDrawn();
    board->PutPixel(15, 4);  // the last column: only (15, 4), then the stamp stops
    EXPECT_EQ(drawn(), (Points{{15, 4}}));
    EXPECT_EQ(at(15, 4)[1], 255);
    EXPECT_EQ(at(15, 4)[3], 255);
    EXPECT_TRUE(board->Canvas()->IsInvalid()) << "the pixel shows at once";
    markDrawn();
    board->PutPixel(16, 4);
    board->PutPixel(-1, 0);
    EXPECT_EQ(drawn(), (Points{{15, 4}}));
    EXPECT_FALSE(board->Canvas()->IsInvalid());
}

TEST_F(ActorCanvas, ANeverSetPenStampsTwoByTwoTransparentBlack)
{
    board->PutPixel(3, 3);
    EXPECT_EQ(drawn(), (Points{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));
    EXPECT_EQ(at(4, 4)[3], 0);
}

TEST_F(ActorCanvas, LineToDrawsFromTheNewPointToThePen)
{
    board->SetPen(255, 255, 255, 0, 1);
    board->PenLineTo(4, 2);  // no moveto: from (0, 0)
    EXPECT_EQ(drawn(), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(board->pen->x, 4);
    EXPECT_EQ(board->pen->y, 2);
    board->PenMoveTo(10, 10);
    board->PenLineTo(10, 12);
    EXPECT_EQ(drawn().count({10, 11}), 1u);
    // Wholly outside: nothing drawn, yet the canvas refreshes and the pen moves.
    const Points before = drawn();
    markDrawn();
    board->PenMoveTo(-50, -50);
    board->PenLineTo(-40, 100000);
    EXPECT_EQ(drawn(), before);
    EXPECT_TRUE(board->Canvas()->IsInvalid());
    EXPECT_EQ(board->pen->y, 100000);
    // Script coordinates at the ends of the integers end quickly.
    board->PenMoveTo(INT32_MIN, INT32_MIN);
    board->PenLineTo(INT32_MAX, INT32_MAX);
    EXPECT_EQ(drawn().count({15, 15}), 1u);
}

TEST_F(ActorCanvas, EraseSaveAndRestore)
{
    board->EraseCanvas(10, 20, 30, 0.5);
    ASSERT_NE(board->pen, nullptr);  // made, not changed
    EXPECT_EQ(board->pen->size, 0);
    for (int y : {0, 15})
        for (int x : {0, 15}) {
            const uint8_t* p = at(x, y);
            EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24, 0x7F0A141Eu);
        }
    board->CanvasResource()->BackupPixels();
    board->SetPen(255, 0, 0, 0, 1);
    board->PutPixel(5, 5);
    board->RestoreCanvas();
    EXPECT_EQ(at(5, 5)[2], 10);
    EXPECT_TRUE(store().SavedPixels().empty()) << "the copy is used once";
    board->PutPixel(5, 5);
    board->RestoreCanvas();  // no copy: the pixels stay
    EXPECT_EQ(at(5, 5)[2], 255);
    // A copy of another size than the pixels now have is dropped, not copied.
    board->CanvasResource()->BackupPixels();
    store().Resize(20, 20);
    board->RestoreCanvas();
    EXPECT_EQ(store().Width(), 20);
    EXPECT_TRUE(store().SavedPixels().empty());
}

TEST_F(ActorCanvas, OtherActorsHaveNoPen)
{
    Actor* zone = new Actor("zone", nullptr, ACTOR_TYPE_REGION, 8, 8, nullptr, false, -1);
    Actor* sprite = new Actor("ghost", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, false, -1);
    for (Actor* a : {zone, sprite}) {
        a->SetPen(1, 2, 3, 0, 4);
        a->PenMoveTo(1, 1);
        a->PenLineTo(3, 3);
        a->PutPixel(1, 1);
        a->EraseCanvas(1, 1, 1, 0);
        a->RestoreCanvas();
        EXPECT_EQ(a->pen, nullptr);
    }
}

TEST_F(ActorCanvas, ClonesOfANameShareTheirPixels)
{
    Actor* second = new ActorEdit("board", nullptr, false, ACTOR_TYPE_CANVAS, 16, 16);
    ASSERT_EQ(second->CanvasResource(), board->CanvasResource());
    markDrawn();
    second->SetPen(9, 9, 9, 0, 1);
    second->PutPixel(2, 2);
    EXPECT_EQ(at(2, 2)[0], 9);
    EXPECT_TRUE(board->Canvas()->IsInvalid()) << "every canvas of the name redraws";
    EXPECT_EQ(board->pen, nullptr) << "each actor has its own pen";
}

}  // namespace
