// Two actors on crossing paths on a real X screen at 16- and 24-bit depth:
// the ball's Collision action changes its animation, so the screenshots show
// it yellow before the contact and red from the frame of the contact on.
#include "runtime/events/action_table.h"
#include "runtime/world/actor_registry.h"
#include "runtime/collide/collisions.h"
#include "sprite/image.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tools/writer/action_writer.h"
#include <gtest/gtest.h>
#include <SDL.h>

using namespace screengame;
using namespace testdata;

namespace {

const int W = 64, H = 48;
const Colour blue{255, 0, 0};

// "ball" changes to its animation "hit" when it touches "post".
void ballTable()
{
    const Era era{"2.1.5", 49};
    ActionTableDef def;
    def.name = "ball";
    RecordImage r;
    r.type(ACTION_CHANGE_ANIMATION).target("Event Actor").event(EVENT_COLLISION).eventName("post");
    r.text(72, 32, "hit").u16(104, 4);  // FORWARD
    def.records.push_back({r, Packing::Raw});
    const std::vector<uint8_t> bytes = actionTable(era, def);
    enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    ASSERT_NE(Action::Load(rw, int32_t(era.definitionVersion)), nullptr);
    SDL_RWclose(rw);
}

void crossPaths(int depth)
{
    ScreenGameDef def;
    def.width = W;
    def.height = H;
    def.sprites = {{"ball", 5, 5, yellow, true, red}, {"post", 5, 5, blue}};
    ActorDef ball, post;
    ball.name = "ball";
    ball.x = -20;
    ball.y = -20;
    ball.depth = 30200;
    post.name = "post";
    post.depth = 30100;
    def.actors = {ball, post};
    runScreenGame(def, depth, [&](ScreenSession& s) {
        ballTable();
        Actor* b = actorRegistry().GetActor("ball");
        Actor* p = actorRegistry().GetActor("post");
        ASSERT_TRUE(b && p) << SDL_GetError();
        ASSERT_TRUE(b->Table());
        // The ball goes down and right, the post up and left, until they meet.
        b->vars->xvelocity = b->vars->yvelocity = 2;
        p->SetPos(20, 20);
        p->vars->xvelocity = p->vars->yvelocity = -2.5;
        int contact = -1;
        for (int frame = 0; frame < 12; ++frame) {
            s.steps.processActorMessages();
            s.steps.updateActorFrames();
            s.steps.processCollisions();
            XvfbServer::Shot shot;
            ASSERT_TRUE(s.Shoot(&shot));
            const ColourBox yellowSeen = findColour(shot, yellow), redSeen = findColour(shot, red);
            const bool touching = b->GetImage()->Bounds().Intersect(p->GetImage()->Bounds());
            if (touching && contact < 0) contact = frame;
            if (contact < 0) {
                EXPECT_EQ(yellowSeen.count, 25) << "frame " << frame;
                EXPECT_EQ(redSeen.count, 0) << "frame " << frame;
            } else {
                EXPECT_EQ(yellowSeen.count, 0) << "frame " << frame;
                EXPECT_EQ(redSeen.count, 25) << "frame " << frame;
                const int x = W / 2 + int(b->vars->x), y = H / 2 + int(b->vars->y);
                EXPECT_EQ(redSeen.x0, x - 2) << "frame " << frame;
                EXPECT_EQ(redSeen.y0, y - 2) << "frame " << frame;
            }
        }
        EXPECT_GT(contact, 0);  // seen apart first
        EXPECT_LT(contact, 12);
        EXPECT_TRUE(b->AnimationName() == "hit");
    });
}

class CollisionScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(CollisionScreenshot, CrossingPaths)
{
    crossPaths(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, CollisionScreenshot, screenDepths, depthName);

}  // namespace
