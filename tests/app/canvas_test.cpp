// The player shows what a script draws on a canvas actor: a game of the
// test writer whose canvas draws a figure from its Create Actor script,
// shown on a private X screen at 16 and 24 bits and compared pixel by pixel
// with the figure worked out here from the pen's rules: the erase colour
// everywhere, lines as the nearest pixels to the ideal segment (a half
// stepping on), the size-3 brush's nine points, and black off the canvas.
#include "child_process.h"

#include "runtime/data/action_record.h"
#include "tests/sprite_x11/screen_depths.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/pack.h"
#include "tools/writer/script_writer.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testdata;

namespace {

const int W = 160, H = 120;
// The canvas, 60 x 40, at (-30, -20) in the world: the view is centred on
// the world's origin, so its top-left pixel is on the screen at (50, 40).
const int CanvasW = 60, CanvasH = 40, CanvasX = W / 2 - 30, CanvasY = H / 2 - 20;

const char* const kFigure = "erase(0, 0, 255, 0);"
                            "setpen(255, 0, 0, 0, 1);"
                            "moveto(5, 5); lineto(50, 5);"
                            "moveto(5, 10); lineto(5, 35);"
                            "moveto(10, 10); lineto(30, 30);"
                            "moveto(-20, 20); lineto(80, 20);"
                            "moveto(35, 25); lineto(55, 35);"
                            "setpen(0, 255, 0, 0, 3);"
                            "putpixel(45, 12);";

enum Shade { Black, Blue, Red, Green };

// The screen the figure should give, one shade per pixel.
std::vector<Shade> expectedScreen()
{
    std::vector<Shade> screen(W * H, Black);
    auto canvas = [&](int x, int y, Shade s) {
        if (x >= 0 && y >= 0 && x < CanvasW && y < CanvasH) screen[(CanvasY + y) * W + CanvasX + x] = s;
    };
    for (int y = 0; y < CanvasH; ++y)
        for (int x = 0; x < CanvasW; ++x) canvas(x, y, Blue);
    // A line from (x0, y0), where lineto's point is, to the pen at (x1, y1).
    auto line = [&](int x0, int y0, int x1, int y1) {
        const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0), n = std::max(ax, ay);
        const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
        for (int i = 0; i <= n; ++i) {
            const int minor = ax > ay ? (2 * i * ay + ax) / (2 * ax) : (2 * i * ax + ay) / (2 * ay);
            if (ax > ay)
                canvas(x0 + sx * i, y0 + sy * minor, Red);
            else
                canvas(x0 + sx * minor, y0 + sy * i, Red);
        }
    };
    line(50, 5, 5, 5);
    line(5, 35, 5, 10);
    line(30, 30, 10, 10);
    for (int x = 0; x < CanvasW; ++x) canvas(x, 20, Red);
    line(55, 35, 35, 25);
    const int brush[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {2, 3}, {1, 3}, {0, 3}};
    for (const auto& p : brush) canvas(45 + p[0], 12 + p[1], Green);
    return screen;
}

// The shade a screenshot pixel has, by the top bits of its channels (both
// at 16 and at 24 bits); -1 for any other colour.
int shadeOf(const XvfbServer::Shot& shot, int x, int y)
{
    const uint32_t p = shot.Pixel(x, y);
    auto high = [&](uint32_t mask) { return (p & mask) > (mask & (mask >> 1)); };
    const bool r = high(shot.redMask), g = high(shot.greenMask), b = high(shot.blueMask);
    if (!r && !g && !b) return Black;
    if (b && !r && !g) return Blue;
    if (r && !g && !b) return Red;
    if (g && !r && !b) return Green;
    return -1;
}

// "" when the screenshot is the expected screen; else where it differs.
std::string differences(const XvfbServer::Shot& shot, const std::vector<Shade>& expected)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int seen = shadeOf(shot, x, y);
            if (seen != expected[y * W + x] && wrong++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + " shade " + std::to_string(seen) +
                        " for " + std::to_string(expected[y * W + x]);
        }
    return wrong ? std::to_string(wrong) + " pixels differ, first " + first : "";
}

// A packed game of the view and the canvas "board", whose Create Actor
// event runs the figure's script.
Bytes writeCanvasGame()
{
    Era era;
    const ScriptDef script{"ex301", kFigure, {}};
    GameDefinitionDef def;
    def.properties.width = W;
    def.properties.height = H;
    def.properties.showMouse = 0;
    def.actions = {{"board", 0}};
    def.scripts = {{script.functionName, 0}};
    def.actors = {{"view.0", 0}, {"board.0", 0}};

    RecordImage run;
    run.type(ACTION_SCRIPT).target("Event Actor").event(EVENT_CREATE_ACTOR).text(72, 32, script.functionName);
    ActionTableDef table;
    table.name = "board";
    table.records = {{run}};

    const ActorDef view = screenView(W, H);
    ActorDef board;
    board.name = "board";
    board.type = 1;
    board.width = CanvasW;
    board.height = CanvasH;
    board.x = -30;
    board.y = -20;

    GameFileDef g;
    ContainerWriter c(era);
    g.container = c.build(0);
    g.definition = definitionWith(era, def,
                                  {actionTable(era, table), scriptRecord(era, script), writeActorRecord(era, view),
                                   writeActorRecord(era, board)});
    return buildGameFile(era, g);
}

void showsTheFigure(int depth)
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb (build.sh installs it)";
    XvfbServer server(W, H, depth);
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    TempDir dir;
    const std::string game = dir.write("canvas.dat", writeCanvasGame());
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    PlayerProcess player(
        Environment{{"DISPLAY", server.Display()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}},
        {game});
    const std::vector<Shade> expected = expectedScreen();
    std::string why = "no screenshot";
    eventually(
        [&] {
            XvfbServer::Shot shot;
            if (server.Screenshot(&shot) && shot.width >= W && shot.height >= H) why = differences(shot, expected);
            return why.empty();
        },
        kPatienceMs, 20);
    EXPECT_EQ(why, "");
    const ChildResult early = player.waitFor(0);
    EXPECT_FALSE(early.exited) << "the player ended by itself\n" << early.err;
    player.kill();
}

class PlayerCanvas : public ::testing::TestWithParam<int> {};

TEST_P(PlayerCanvas, ShowsWhatTheCreateActorScriptDrew)
{
    showsTheFigure(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Depths, PlayerCanvas, screenDepths, depthName);

}  // namespace
