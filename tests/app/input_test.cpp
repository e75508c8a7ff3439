// The player on a game of the test writer under X, driven the way a user
// drives it: xdotool focuses its window and presses keys.
#include "child_process.h"
#include "x_window.h"

#include "tests/support/game_writer.h"
#include "tests/support/pack.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace testdata;

namespace {

// A packed game with no actors, of that escape property.
std::string writeGame(const TempDir& dir, uint8_t escapeEnds)
{
    Era era;
    ContainerWriter container(era);
    GameDefinitionDef def;
    def.properties.width = 160;
    def.properties.height = 120;
    def.properties.escapeEnds = escapeEnds;
    return dir.write("keys.dat", buildGame(era, container, def));
}

// Focuses the window of that class and presses the key; false when
// xdotool fails or finds no such window within its time.
bool pressKey(const std::string& windowClass, const char* key)
{
    const std::string command = "timeout 10 xdotool search --sync --class '" + windowClass +
                                "' windowfocus --sync key --clearmodifiers " + key + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(PlayerInput, EscapeEndsAGameWhosePropertyAsksForIt)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool (build.sh installs it)";

    for (uint8_t escapeEnds : {1, 0}) {
        TempDir dir;
        const std::string game = writeGame(dir, escapeEnds);
        const std::string windowClass = "vekora-keys-" + std::to_string(getpid()) + "-" + std::to_string(escapeEnds);
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "x11"},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"SDL_VIDEO_X11_WMCLASS", windowClass},
                                         {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}},
                             {game});
        ChildResult result = player.waitFor(500);
        ASSERT_FALSE(result.exited) << "exit " << result.exitCode << "\n" << result.err;
        ASSERT_TRUE(pressKey(windowClass, "Escape")) << "no window of class " << windowClass;
        if (escapeEnds) {
            // The start-up window is there before the game has loaded, and
            // a key that comes before game mode ends nothing: press again
            // until the game ends or the time is up.
            result = player.waitFor(1000);
            for (int tries = 0; !result.exited && tries < 15; ++tries) {
                pressKey(windowClass, "Escape");
                result = player.waitFor(1000);
            }
            ASSERT_TRUE(result.exited) << "Escape did not end the game";
        } else {
            result = player.waitFor(1500);
            ASSERT_FALSE(result.exited) << "Escape ended a game whose property is off: exit " << result.exitCode;
            ASSERT_TRUE(askWindowToClose(windowClass));
            result = player.waitFor(10000);
            ASSERT_TRUE(result.exited) << "closing the window did not end the game";
        }
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
