// A level of two regions far apart, shown on a real X screen at 16- and
// 24-bit depth: with the view on the left region its box shows and the right
// one's actor does not exist; once the view has moved to the right region,
// the left region's actor is gone and the right one's box shows.
#include "runtime/world/actor_frame.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/game/frame_tick.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/data/game_data.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/world/region.h"
#include "sprite/engine.h"
#include "sprite/node_tree.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tests/support/deferred_deletes.h"
#include "tools/writer/world_writer.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include <vector>

using namespace testdata;

namespace {

const int W = 64, H = 48;

bool alive(const char* cloneName)
{
    Actor** a = actorRegistry().aliveNames.Find(cloneName);
    return a && *a && !isActorCode(*a);
}

// The box's colour covers exactly its square; the rest of the screen is black.
void expectOnly(XvfbServer& server, int bx, int by, int size, bool red, const char* when)
{
    XvfbServer::Shot shot;
    ASSERT_TRUE(server.Screenshot(&shot));
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= bx && x < bx + size && y >= by && y < by + size;
            const uint32_t p = shot.Pixel(x, y);
            const uint32_t want = inside ? (red ? shot.redMask : shot.greenMask) : 0;
            if (p != want && wrong++ < 5)
                ADD_FAILURE() << when << " at " << x << "," << y << ": " << std::hex << p << " want " << want;
        }
    EXPECT_EQ(wrong, 0) << when;
}

void crossRegions(int depth)
{
    screengame::onXScreen(W, H, depth, [&](XvfbServer& server) {
        GameControl game;
        FrameSteps steps;
        DeferredDeletes deletes;
        StandIn deferring(worldServices().actorActions, &deletes);
        steps.createAxis();

        Era era;
        GameDefinitionDef def;
        def.properties.width = W;
        def.properties.height = H;
        def.regions = {{0, 0, W, H, 1, {"left.0"}}, {5000, 0, W, H, 0, {"right.0"}}};
        const Bytes bytes = writeDefinitionWithActors(era, def,
                                                      {{"left.0", boxActor("left", 10, 12, 6, 0, 0, 255)},
                                                       {"right.0", boxActor("right", 5030, 20, 8, 0, 255, 0)}});
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(game.LoadGameData(stream, 0)) << SDL_GetError();
        gameState.packedGame = 1;
        gameState.gameMode = 1;
        gameState.firstFrameDone = 1;
        steps.createAxis();
        Actor* view = new ActorEdit("view", nullptr, true, ACTOR_TYPE_VIEW, 0, 0);
        view->SetViewSize(W, H, false);

        // One frame: actors update (the vision test), the world follows the
        // view, the regions update, last frame's deletes apply, the screen draws.
        auto frame = [&](double viewX) {
            view->SetPos(viewX, 0);
            steps.updateActorFrames();
            int32_t vx = 0, vy = 0;
            ASSERT_TRUE(steps.viewPosition(vx, vy));
            steps.moveWorldRoot(-followViewCoordinate(vx), -followViewCoordinate(vy));
            krEngine->Tree()->Walk();
            steps.updateRegions();
            deletes.applyDeletes();
            krEngine->Tree()->Walk();
            krEngine->DirtyList()->AddRect(krEngine->ScreenBounds());
            krEngine->Draw();
        };
        frame(0);
        frame(0);
        EXPECT_TRUE(alive("left.0"));
        EXPECT_FALSE(alive("right.0"));
        expectOnly(server, 10, 12, 6, true, "on the left region");

        frame(5000);
        frame(5000);
        EXPECT_FALSE(alive("left.0")) << "the left region's actor is unloaded";
        EXPECT_TRUE(alive("right.0"));
        expectOnly(server, 30, 20, 8, false, "on the right region");

        deferring.restore();
        gameState.gameMode = 0;
        gameState.packedGame = 0;
        gameData.gameStream = nullptr;
        SDL_RWclose(stream);
        actorRegistry().DeleteActors(true);
        RegionLoad::DeleteAll();
        delete actorRegistry().worldRoot;
    });
}

}  // namespace

class RegionScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(RegionScreenshot, ViewCrossesTwoRegions)
{
    crossRegions(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, RegionScreenshot, screenDepths, depthName);
