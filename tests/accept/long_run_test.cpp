// The demo game played for a minute on the sanitized player, with every
// part of it active (keys held and pressed, sound, music, a path, MoveTo,
// timers making actors, collisions and their response, texts, a canvas,
// saved variables): it ends on Escape with no sanitizer report. The
// plain build skips it: its point is the sanitizers.
#include "tests/app/player_session.h"
#include "tools/demo_game.h"

#include <gtest/gtest.h>
#include <chrono>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEK_SANITIZED 1
#endif

using namespace testdata;

namespace {

const int kSeconds = 60;

TEST(LongRun, TheDemoGamePlaysAMinuteUnderTheSanitizersWithoutAReport)
{
#ifndef VEK_SANITIZED
    GTEST_SKIP() << "runs in the sanitized build";
#endif
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    const int W = kDemoWidth, H = kDemoHeight;
    PlayerSession session(writeGameSpec(demoGameSpec()), W, H,
                          {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}});
    ASSERT_TRUE(session.ready()) << "no player window";

    // The hero walks about, holding each arrow key, and beeps; it drifts
    // up, away from the stars it would collect.
    const char* keys[] = {"Right", "Up", "Left", "Up", "Down"};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    for (int turn = 0; std::chrono::steady_clock::now() < end; ++turn) {
        const std::string key = keys[turn % 5];
        ASSERT_TRUE(
            session.xdotool("windowfocus --sync %1 keydown " + key + " sleep 0.4 keyup " + key + " key space sleep 1"))
            << "the player's window went away at turn " << turn;
    }

    // Then a click gives the speed field the keyboard: digits, the cursor
    // keys and Return, which sets the seeker's speed.
    ASSERT_TRUE(session.xdotool("mousemove --sync --window %1 443 15 click 1"));
    ASSERT_TRUE(session.press("5 Left Left Right BackSpace 7 Return 2 Return"));

    // Every star the spawner makes is there, whole, on the two rows it fills.
    const int size = kDemoStarSize;
    EXPECT_EQ(session.waitForScreen([&](const XvfbServer::Shot& s) {
        for (int k = 0; k < kDemoStars; ++k) {
            const int left = W / 2 - 200 + k % 6 * 80 - size / 2, top = H / 2 + 140 + k / 6 * 20 - size / 2;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (shapePixel(Shape::star, size, size, x, y) && !looksLike(s, left + x, top + y, blue))
                        return "no star " + std::to_string(k);
        }
        return std::string();
    }),
              "");

    ChildResult result = session.waitForExit(0);
    for (int tries = 0; !result.exited && tries < 10; ++tries) {
        session.press("Escape");
        result = session.waitForExit(2000);
    }
    ASSERT_TRUE(result.exited) << "Escape did not end the game";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    // The disk driver announces itself; anything else is a report.
    const std::string notice =
        "WARNING: You are using the SDL disk writer audio driver!\n Writing to file [/dev/null].\n";
    std::string err = result.err;
    if (err.compare(0, notice.size(), notice) == 0) err.erase(0, notice.size());
    EXPECT_EQ(err, "") << "the sanitizers reported";
}

}  // namespace
