// The player as its player sees it: games of the test writer whose actors
// react to a key, a click and a timer, shown on a private X screen, driven
// by xdotool and judged by screenshots. The expected screens are computed
// here from the sprite colours and the positions the games give: the view
// is centred on the world's origin, and a sprite's position is its top-left
// corner.
#include "player_session.h"

#include "runtime/data/action_record.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <chrono>
#include <string>
#include <vector>

using namespace testdata;

namespace {

const int W = 160, H = 120;
const int Size = 8;  // every sprite frame is Size x Size of one colour

SolidSpriteDef solidSprite(const std::string& name, const std::vector<std::pair<std::string, Colour>>& animations)
{
    SolidSpriteDef s{name, {}};
    for (const auto& a : animations) s.animations.push_back({a.first, Size, Size, a.second});
    return s;
}

GameSpec screenGame()
{
    return testdata::screenGame(W, H);
}

Box square(int x, int y, Colour c)
{
    return {x, y, Size, Size, c};
}

std::string differences(const XvfbServer::Shot& shot, const std::vector<Box>& boxes)
{
    return ::differences(shot, W, H, boxes);
}

void expectCleanEnd(PlayerSession& session)
{
    const ChildResult result = session.close();
    EXPECT_TRUE(result.exited) << "closing the window did not end the game";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(PlayerEvents, KeyDownChangesAnActorsAnimation)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    GameSpec game = screenGame();
    game.sprites = {solidSprite("lamp", {{"off", red}, {"on", green}})};
    ActorDef lamp = spriteActor("lamp", "off", -20, -4);
    AnimationEntryDef on;
    on.name = "on";
    lamp.animations.push_back(on);
    game.actors = {lamp};
    RecordImage light = actionRecord(ACTION_CHANGE_ANIMATION, EVENT_KEY_DOWN);
    light.u32(40, SDLK_a).text(72, 32, "on").u16(104, 4);
    game.tables = {{"lamp", "", kRecordBytes, 0, {{light}}}};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why =
        session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {square(-20, -4, red)}); });
    ASSERT_EQ(why, "") << "before the key";
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    why = session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {square(-20, -4, green)}); });
    EXPECT_EQ(why, "") << "after the key";
    expectCleanEnd(session);
}

TEST(PlayerEvents, AClickReachesOnlyTheTopOfTwoOverlappingActors)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    // Both destroy themselves when clicked; "high" lies above "low", and
    // the click falls where they overlap.
    GameSpec game = screenGame();
    game.sprites = {solidSprite("low", {{"low", blue}}), solidSprite("high", {{"high", yellow}})};
    game.actors = {spriteActor("low", "low", -10, -10, 30000), spriteActor("high", "high", -6, -6, 30500)};
    for (const char* name : {"low", "high"}) {
        RecordImage vanish = actionRecord(ACTION_DESTROY_ACTOR, EVENT_MOUSE_BUTTON_DOWN);
        vanish.u8(48, 1).text(72, 32, "Event Actor");
        game.tables.push_back({name, "", kRecordBytes, 0, {{vanish}}});
    }

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why = session.waitForScreen([](const XvfbServer::Shot& s) {
        return differences(s, {square(-10, -10, blue), square(-6, -6, yellow)});
    });
    ASSERT_EQ(why, "") << "before the click";
    const int x = W / 2 - 4, y = H / 2 - 4;  // inside both
    ASSERT_TRUE(
        session.xdotool("mousemove --sync --window %1 " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    why = session.waitForScreen([](const XvfbServer::Shot& s) { return differences(s, {square(-10, -10, blue)}); });
    EXPECT_EQ(why, "") << "after the click";
    expectCleanEnd(session);
}

// A chain that a key starts: the first brick's Key Down starts its timer;
// each Timer event creates a brick Step pixels right of the one whose
// timer fired, and each created brick's Create Actor event starts its own
// timer, which fires once. The first brick is an actor of its own: had it
// the bricks' table, its own Create Actor at start-up would start the chain
// before the key.
TEST(PlayerEvents, ATimerEventCreatesAnActorAtItsInterval)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    const int interval = 250, Step = 12, firstX = -76, y = 20;
    GameSpec game = screenGame();
    game.sprites = {solidSprite("first", {{"brick", blue}}), solidSprite("brick", {{"brick", blue}})};
    ActorDef brick = spriteActor("brick", "brick", firstX, y);
    brick.createdAtStart = 0;
    game.actors = {spriteActor("first", "brick", firstX, y), brick};
    game.timers = {TimerDef{"tick", interval, 0, 1, 2}};
    RecordImage start = actionRecord(ACTION_CREATE_TIMER, EVENT_KEY_DOWN);
    start.u32(40, SDLK_a).text(72, 32, "tick").u32(104, interval);
    RecordImage again = actionRecord(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    again.text(72, 32, "tick").u32(104, interval);
    RecordImage next = actionRecord(ACTION_CREATE_ACTOR, EVENT_TIMER);
    next.eventName("tick").text(72, 32, "brick").text(104, 32, "brick").u32(596, Step).u32(600, 0);
    game.tables = {{"first", "", kRecordBytes, 0, {{start}, {next}}},
                   {"brick", "", kRecordBytes, 0, {{again}, {next}}}};

    auto bricks = [&](int n) {
        std::vector<Box> boxes;
        for (int k = 0; k < n; ++k) boxes.push_back(square(firstX + Step * k, y, blue));
        return boxes;
    };
    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string why = session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, bricks(1)); });
    ASSERT_EQ(why, "") << "before the key";

    // Every screen shows a row of bricks; the k-th new brick cannot show
    // before k intervals have passed since the key (50 ms allowed for the
    // clocks' granularity), and the fifth shows within the poll's limit.
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers a"));
    std::string early;
    why = session.waitForScreen([&](const XvfbServer::Shot& s) {
        int n = 0;
        while (n < 12 && looksLike(s, W / 2 + firstX + Step * n + Size / 2, H / 2 + y + Size / 2, blue)) ++n;
        const long elapsed = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count());
        if (early.empty() && (n - 1) * interval > elapsed + 50)
            early = std::to_string(n) + " bricks after " + std::to_string(elapsed) + " ms";
        const std::string wrong = differences(s, bricks(n));
        if (!wrong.empty()) return std::to_string(n) + " bricks: " + wrong;
        return n >= 6 ? std::string() : std::to_string(n) + " bricks";
    });
    EXPECT_EQ(why, "");
    EXPECT_EQ(early, "") << "bricks came faster than the timer's interval";
    expectCleanEnd(session);
}

}  // namespace
