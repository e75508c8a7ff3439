// A tile set written by the test writer, shown on a real X screen at 16- and
// 24-bit depth: every pixel of the screenshot against an image built from
// the tile record alone (each element's animation, frame and offset from the
// actor's position, the rest of the screen black).
#include "runtime/world/actor_registry.h"
#include "tests/runtime_x11/screen_game.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/actor_writer.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <vector>

using namespace screengame;

namespace {

const int W = 64, H = 48, Size = 8;
const Colour green{0, 255, 0}, blue{255, 0, 0};
// The world's origin is the screen's centre; the tiles' owner stands there.
const int rootX = W / 2, rootY = H / 2;

const TileSprite kSprite{"land", Size, {{"warm", {red, yellow}}, {"cool", {blue, green}}}};

// A 6 x 4 grid of tiles with both images and both frames, one element
// hanging over the screen's right edge.
testdata::TileDef tiles()
{
    testdata::TileDef t;
    t.name = "warm";
    t.images = {"warm", "cool"};
    uint32_t key = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i)
            t.elements.push_back(
                {key++, uint16_t((i + j) % 2), uint8_t((i / 2 + j) % 2), -24 + Size * i, -16 + Size * j});
    t.elements.push_back({key, 1, 0, 28, 0});
    return t;
}

// The screen the record asks for: later elements over earlier ones.
std::vector<Colour> expectedScreen(const testdata::TileDef& t)
{
    std::vector<Colour> screen(size_t(W * H), black);
    for (const auto& e : t.elements) {
        const Colour c = kSprite.animations[e.image].second[e.frame];
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const int sx = rootX + e.x + x, sy = rootY + e.y + y;
                if (sx >= 0 && sx < W && sy >= 0 && sy < H) screen[size_t(sy * W + sx)] = c;
            }
    }
    return screen;
}

void showTiles(int depth)
{
    ScreenGameDef def;
    def.width = W;
    def.height = H;
    def.tileSprites = {kSprite};
    testdata::ActorDef land;
    land.name = "land";
    land.hasTiles = true;
    land.tiles = tiles();
    def.actors = {land};
    const std::vector<Colour> want = expectedScreen(land.tiles);
    runScreenGame(def, depth, [&](ScreenSession& s) {
        Actor* a = actorRegistry().GetActor("land");
        ASSERT_NE(a, nullptr) << SDL_GetError();
        XvfbServer::Shot shot;
        ASSERT_TRUE(s.Shoot(&shot));
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!looksLike(shot, x, y, want[size_t(y * W + x)]) && wrong++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shot.Pixel(x, y);
        EXPECT_EQ(wrong, 0);
    });
}

}  // namespace

class TileScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(TileScreenshot, TilesShowAsTheirRecordBuildsThem)
{
    showTiles(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, TileScreenshot, screenDepths, depthName);
