// The player on a game of the test writer under X, driven the way a user
// drives it: xdotool focuses its window and presses keys. Each run has an X
// server of its own, so that no other test's window takes the focus.
#include "player_session.h"

#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>
#include <string>

using namespace testdata;

namespace {

// A packed game with no actors, of that escape property, on a green
// background: the green screen shows that the game runs.
Bytes writeGame(uint8_t escapeEnds)
{
    Era era;
    ContainerWriter container(era);
    GameDefinitionDef def;
    def.properties.width = 160;
    def.properties.height = 120;
    def.properties.escapeEnds = escapeEnds;
    def.properties.backgroundColour = 0xFF00FF00;
    return buildGame(era, container, def);
}

TEST(PlayerInput, EscapeEndsAGameWhosePropertyAsksForIt)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";

    for (uint8_t escapeEnds : {1, 0}) {
        SCOPED_TRACE("escape ends: " + std::to_string(escapeEnds));
        PlayerSession session(writeGame(escapeEnds), 160, 120);
        ASSERT_TRUE(session.ready()) << "no player window";
        // The start-up window is there before the game has loaded, and a
        // key that comes before game mode ends nothing: Escape waits for
        // the game's screen. It is read off the pointer, which starts at the
        // screen's centre and which the server draws into its picture.
        ASSERT_EQ(session.waitForScreen(
                      [](const XvfbServer::Shot& s) { return looksLike(s, 20, 20, green) ? "" : "no game screen"; }),
                  "");
        ChildResult result = session.waitForExit(0);
        ASSERT_FALSE(result.exited) << "exit " << result.exitCode << "\n" << result.err;
        if (escapeEnds) {
            session.pressToEnd("Escape");
            result = session.waitForExit(kPatienceMs);
            ASSERT_TRUE(result.exited) << "Escape did not end the game";
        } else {
            ASSERT_TRUE(session.press("Escape"));
            result = session.waitForExit(1500);
            ASSERT_FALSE(result.exited) << "Escape ended a game whose property is off: exit " << result.exitCode;
            result = session.close();
            ASSERT_TRUE(result.exited) << "closing the window did not end the game";
        }
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
