// MoveTo around an obstacle actor on a real X screen: the route comes from
// the path worker and reaches the actor through the frame's message step;
// no screenshot along the way shows the mover over the wall, and the mover
// ends at its target.
#include "runtime/world/actor_registry.h"
#include "runtime/events/builtin_actions.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include <gtest/gtest.h>
#include <SDL.h>

using namespace screengame;

namespace {

const int W = 64, H = 48;
const int rootX = W / 2, rootY = H / 2;  // the view is centred on the world's origin

bool overlap(const ColourBox& a, const ColourBox& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

void moveAroundTheWall(int depth)
{
    ScreenGameDef def;
    def.width = W;
    def.height = H;
    def.sprites = {{"mover", 5, 5, yellow}, {"wall", 7, 21, red}};
    testdata::ActorDef mover, wall;
    mover.name = "mover";
    mover.x = -22;
    mover.depth = 30200;  // above the wall: an overlap hides wall pixels
    wall.name = "wall";
    wall.depth = 30100;
    def.actors = {mover, wall};
    runScreenGame(def, depth, [&](ScreenSession& s) {
        Actor* a = actorRegistry().GetActor("mover");
        ASSERT_NE(a, nullptr) << SDL_GetError();
        ASSERT_NE(actorRegistry().GetActor("wall"), nullptr) << SDL_GetError();
        const ColourBox wallBox{rootX - 3, rootY - 10, rootX + 3, rootY + 10, 7 * 21};

        ASSERT_EQ(builtin::MoveTo(vekString("mover"), 22, 0, 2, vekString("Game Center"), vekString("wall")), 1);
        // The route arrives with the frame's message step once the worker found it.
        for (int wait = 0; wait < 1000 && !a->movePath; ++wait) {
            SDL_Delay(5);
            s.steps.processActorMessages();
        }
        ASSERT_NE(a->movePath, nullptr) << "no route arrived";

        int frames = 0, offRow = 0;
        for (; frames < 400 && a->Has(ACTOR_MOVING); ++frames) {
            s.steps.processActorMessages();
            s.steps.updateActorFrames();
            XvfbServer::Shot shot;
            ASSERT_TRUE(s.Shoot(&shot));
            const ColourBox seen = findColour(shot, yellow), wallSeen = findColour(shot, red);
            // The whole mover, where its position puts it, and the whole wall.
            const int x = rootX + int(a->vars->x), y = rootY + int(a->vars->y);
            const ColourBox at{x - 2, y - 2, x + 2, y + 2, 25};
            if (at.x0 >= 0 && at.x1 < W && at.y0 >= 0 && at.y1 < H) {
                EXPECT_EQ(seen.count, 25) << "frame " << frames;
                EXPECT_EQ(seen.x0, at.x0) << "frame " << frames;
                EXPECT_EQ(seen.y0, at.y0) << "frame " << frames;
            }
            EXPECT_EQ(wallSeen.count, wallBox.count) << "frame " << frames;
            EXPECT_FALSE(overlap(at, wallBox)) << "frame " << frames << " at " << a->vars->x << "," << a->vars->y;
            if (a->vars->y != 0) ++offRow;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(offRow, 0) << "the mover went straight through";
        EXPECT_FALSE(a->Has(ACTOR_MOVING)) << "still moving after " << frames << " frames";
        // The move ends as its path wraps, on the frame before the last: one
        // step (2 pixels, plus the routes' whole-pixel truncation) short.
        const double step = 3;
        EXPECT_NEAR(a->vars->x, 22, step);
        EXPECT_NEAR(a->vars->y, 0, step);
        XvfbServer::Shot shot;
        ASSERT_TRUE(s.Shoot(&shot));
        const ColourBox seen = findColour(shot, yellow);
        EXPECT_EQ(seen.count, 25);
        EXPECT_EQ(seen.x0, rootX + int(a->vars->x) - 2);
        EXPECT_EQ(seen.y0, rootY + int(a->vars->y) - 2);
    });
}

}  // namespace

class MoveToScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(MoveToScreenshot, GoesAroundTheObstacle)
{
    moveAroundTheWall(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, MoveToScreenshot, screenDepths, depthName);
