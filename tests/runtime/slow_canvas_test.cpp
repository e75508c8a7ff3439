// The frames of the view, regions and the world root: their bounds, sizes
// and which points hit them, by kind.
#include "runtime/world/actor_slow_canvas.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "tests/runtime/actor_fixture.h"

namespace {

class SlowCanvasTest : public ActorFixture {
protected:
    // Whether the frame answers a hit at (x, y), after a walk of the tree.
    static bool hits(SlowCanvas* frame, int x, int y)
    {
        krEngine->Tree()->Walk();
        KrImageList results;
        const bool hit = frame->HitTest(x, y, 0, &results);
        EXPECT_EQ(results.Count(), hit ? 1u : 0u);
        return hit;
    }
    // The frame straight under the tree's root, so that its position is
    // its place on the screen.
    static SlowCanvas* onScreen(Actor* a)
    {
        krEngine->Tree()->ReparentNode(a->FrameImage(), krEngine->Tree()->Root());
        return a->FrameImage();
    }
};

// An actor whose own hit test says yes at one point only.
struct PointActor : Actor {
    PointActor() : Actor("point", nullptr, ACTOR_TYPE_FRAME, 20, 20, nullptr, false, -1) {}
    bool HitTest(int32_t x, int32_t y) override { return x == 7 && y == 9; }
};

TEST_F(SlowCanvasTest, BorderAndWholeRectangleHitsByKind)
{
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    Actor* region = new Actor("zone", nullptr, ACTOR_TYPE_REGION, 20, 20, nullptr, false, -1);
    Actor* box = new Actor("box", nullptr, ACTOR_TYPE_BORDER_REGION, 20, 20, nullptr, false, -1);
    Actor* plain = new Actor("plain", nullptr, ACTOR_TYPE_FRAME, 20, 20, nullptr, false, -1);
    for (Actor* a : {view, region, box, plain}) onScreen(a)->SetPosSize(100, 100, 20, 20);  // 100 .. 119
    struct Case {
        Actor* actor;
        int x, y;
        bool hit;
    } cases[] = {
        {view, 100, 110, true},    {view, 102, 110, true},   {view, 103, 110, false},  // 2 pixels in
        {view, 110, 117, true},    {view, 110, 116, false},  {view, 121, 110, true},   // and out
        {view, 122, 110, false},   {view, 110, 110, false},  {region, 103, 110, true},
        {region, 104, 110, false}, {region, 116, 110, true},  // 3 pixels
        {region, 110, 110, false}, {region, 110, 97, true},  {region, 110, 96, false},
        {box, 110, 110, true},     {box, 119, 119, true},    {box, 120, 110, false},  // anywhere inside
        {plain, 110, 110, false},                                                     // not hit-testable
    };
    for (const Case& c : cases)
        EXPECT_EQ(hits(c.actor->FrameImage(), c.x, c.y), c.hit) << c.actor->CloneName() << " " << c.x << "," << c.y;
    EXPECT_TRUE(box->FrameImage()->IsBoxOnly());
    EXPECT_FALSE(region->FrameImage()->IsBoxOnly());
    // Hidden or wholly transparent: no hit.
    box->SetTransparency(1);
    EXPECT_FALSE(hits(box->FrameImage(), 110, 110));
    box->SetTransparency(0);
    box->FrameImage()->SetVisible(0);
    EXPECT_FALSE(hits(box->FrameImage(), 110, 110));
}

TEST_F(SlowCanvasTest, ADelegatedFrameAsksItsOwner)
{
    PointActor* owner = new PointActor;
    SlowCanvas* frame = owner->FrameImage();
    frame->SetHitTest(true);
    frame->SetHitRules(false, true, 2);
    frame->SetFullScreen(true);
    EXPECT_TRUE(hits(frame, 7, 9));
    EXPECT_FALSE(hits(frame, 8, 9));
    delete owner;
}

TEST_F(SlowCanvasTest, SizesBelowTheMinimumKeepTheSideAndItsPosition)
{
    Actor* region = new Actor("zone", nullptr, ACTOR_TYPE_REGION, 40, 30, nullptr, false, -1);
    SlowCanvas* frame = region->FrameImage();
    frame->SetPosSize(10, 20, 40, 30);
    frame->SetPosSize(50, 60, 14, 15);  // the width and x stay
    EXPECT_EQ(frame->Width(), 40);
    EXPECT_EQ(frame->Height(), 15);
    EXPECT_EQ(frame->Transform().x, 10 * 2048);
    EXPECT_EQ(frame->Transform().y, 60 * 2048);
    EXPECT_EQ(region->vars->width, 40);
    EXPECT_EQ(region->vars->height, 15);
    frame->SetSize(3, 100);
    EXPECT_EQ(frame->Width(), 40);
    EXPECT_EQ(frame->Height(), 100);
    // Frames without a minimum take any size.
    Actor* plain = new Actor("plain", nullptr, ACTOR_TYPE_FRAME, 5, 4, nullptr, false, -1);
    EXPECT_EQ(plain->FrameImage()->Width(), 5);
    EXPECT_EQ(plain->vars->height, 4);
}

TEST_F(SlowCanvasTest, BoundsRoundThePositionAndFullScreenCoversTheScreen)
{
    Actor* plain = new Actor("plain", nullptr, ACTOR_TYPE_FRAME, 10, 6, nullptr, false, -1);
    SlowCanvas* frame = onScreen(plain);
    frame->SetPos(5 * 2048 + 1984, 7 * 2048 + 1983);  // 64 short of 6, 65 short of 8
    krEngine->Tree()->Walk();
    EXPECT_EQ(frame->Bounds(), KrRect(6, 7, 15, 12));
    KrRect box;
    frame->QueryBoundingBox(&box);
    EXPECT_EQ(box, frame->Bounds());
    frame->SetScale(2 * 2048, 2048);
    krEngine->Tree()->Walk();
    EXPECT_EQ(frame->Bounds(), KrRect(6, 7, 25, 12));
    frame->SetFullScreen(true);
    frame->SetScreenSize(64, 48);
    frame->CalcTransform();
    EXPECT_EQ(frame->Bounds(), KrRect(0, 0, 63, 47));
    frame->QueryBoundingBox(&box);
    EXPECT_EQ(box, KrRect(6, 7, 25, 12));
}

}  // namespace
