// An actor on a stored path, photographed on a real X screen at chosen
// frames: each time its sprite stands where the path's key frames put it,
// worked out here by hand from the straight segments between the keys,
// including the wrap back to the start after the last frame.
#include "runtime/world/actor_registry.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tools/writer/game_builder.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <array>
#include <cmath>
#include <map>

using namespace screengame;

namespace {

const int W = 64, H = 48;
const int rootX = W / 2, rootY = H / 2;  // the view is centred on the world's origin
const int originX = -20, originY = -10;

// Keys (frame, x, y): (0, 0, 0), (20, 30, 15), (30, 30, -15), all straight.
testdata::PathDef zigzag()
{
    return testdata::straightPath("zigzag", {{0, 0, 0}, {20, 30, 15}, {30, 30, -15}});
}

// The path's point at a frame, between the keys around it, in whole pixels
// toward zero; the actor shows frames 1 to 29 and then frame 0 again.
void expectedPoint(int frame, int& x, int& y)
{
    double px = 0, py = 0;
    if (frame <= 20) {
        px = 30.0 * frame / 20;
        py = 15.0 * frame / 20;
    } else {
        px = 30;
        py = 15 - 30.0 * (frame - 20) / 10;
    }
    x = int(std::trunc(px));
    y = int(std::trunc(py));
}

void followThePath(int depth)
{
    ScreenGameDef def;
    def.width = W;
    def.height = H;
    def.sprites = {{"runner", 3, 3, yellow}};
    testdata::ActorDef runner;
    runner.name = "runner";
    runner.x = originX;
    runner.y = originY;
    runner.xPath = runner.yPath = "zigzag";
    def.actors = {runner};
    def.paths = {zigzag()};
    runScreenGame(def, depth, [&](ScreenSession& s) {
        Actor* a = actorRegistry().GetActor("runner");
        ASSERT_NE(a, nullptr) << SDL_GetError();
        ASSERT_NE(a->xPath, nullptr) << "the stored path did not load";
        const std::map<int, int> shown = {{1, 1}, {7, 7}, {20, 20}, {21, 21}, {29, 29}, {30, 0}, {31, 1}};
        int updates = 0;
        for (const auto& [after, frame] : shown) {
            for (; updates < after; ++updates) s.steps.updateActorFrames();
            int px = 0, py = 0;
            expectedPoint(frame, px, py);
            XvfbServer::Shot shot;
            ASSERT_TRUE(s.Shoot(&shot));
            const ColourBox seen = findColour(shot, yellow);
            EXPECT_EQ(seen.count, 9) << "after " << after << " updates";
            EXPECT_EQ(seen.x0, rootX + originX + px - 1) << "after " << after << " updates";
            EXPECT_EQ(seen.y0, rootY + originY + py - 1) << "after " << after << " updates";
        }
    });
}

}  // namespace

class PathScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(PathScreenshot, ActorStandsWhereTheKeysPutIt)
{
    followThePath(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, PathScreenshot, screenDepths, depthName);
