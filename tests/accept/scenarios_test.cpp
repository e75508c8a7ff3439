// One scenario per capability, on the built player under X: the games come
// from the test writer, xdotool plays them, and they are judged from
// outside by their screens, the files their scripts write, and the audio
// SDL's disk driver records.
#include "tests/app/player_session.h"

#include "runtime/data/action_record.h"
#include "tools/writer/sound_writer.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace testdata;

namespace {

const int W = 128, H = 96;

GameSpec screenGame()
{
    return testdata::screenGame(W, H);
}

// A key's script, once per press.
RecordImage onKey(SDLKey key, const std::string& functionName)
{
    return keyScript(key, functionName, true);
}

// The MoveTo action of the key M: to (x, 0) from the game's centre at
// speed 2, routed around the obstacle actor.
RecordImage moveToOnM(double x, const std::string& obstacle)
{
    RecordImage moveTo = actionRecord(ACTION_MOVE_TO, EVENT_KEY_DOWN);
    moveTo.u32(40, SDLK_m).u8(44, 1).f64(72, x).f64(80, 0).f64(88, 2).text(96, 32, "Game Center");
    moveTo.text(128, 32, obstacle);
    return moveTo;
}

void expectCleanEnd(PlayerSession& session)
{
    const ChildResult result = session.close();
    EXPECT_TRUE(result.exited) << "closing the window did not end the game";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

#define NEEDS_X()                                                                                                      \
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)"

TEST(Scenario, TheArrowKeysMoveAnActor)
{
    NEEDS_X();
    GameSpec game = screenGame();
    game.sprites = {{"hero", {{"stand", 8, 8, yellow}}}};
    game.actors = {spriteActor("hero", "stand", -4, -4)};
    game.scripts = {
        {"ex1", "x = x + 10;", {}}, {"ex2", "x = x - 10;", {}}, {"ex3", "y = y - 10;", {}}, {"ex4", "y = y + 10;", {}}};
    game.tables = {actionTableOf(
        "hero", {onKey(SDLK_RIGHT, "ex1"), onKey(SDLK_LEFT, "ex2"), onKey(SDLK_UP, "ex3"), onKey(SDLK_DOWN, "ex4")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    auto heroAt = [](int x, int y) {
        return [=](const XvfbServer::Shot& s) { return differences(s, W, H, {{x, y, 8, 8, yellow}}); };
    };
    ASSERT_EQ(session.waitForScreen(heroAt(-4, -4)), "") << "before the keys";
    ASSERT_TRUE(session.press("Right Right Right Down"));
    EXPECT_EQ(session.waitForScreen(heroAt(26, 6)), "") << "after right, right, right, down";
    ASSERT_TRUE(session.press("Left Up Up"));
    EXPECT_EQ(session.waitForScreen(heroAt(16, -14)), "") << "after left, up, up";
    expectCleanEnd(session);
}

TEST(Scenario, AnActorFollowsItsPathLapAfterLap)
{
    NEEDS_X();
    // "runner" walks an L on its path and reports where each lap ends.
    GameSpec game = screenGame();
    game.sprites = {{"runner", {{"run", 4, 4, green}}}};
    ActorDef runner = spriteActor("runner", "run", -50, -40);
    runner.xPath = runner.yPath = "ell";
    game.actors = {runner};
    game.paths = {straightPath("ell", {{0, 0, 0}, {20, 40, 0}, {30, 40, 20}})};
    game.scripts = {{"ex1", "FILE *f = fopen(\"laps.txt\", \"a\"); fprintf(f, \"%g %g\\n\", x, y); fclose(f);", {}}};
    game.tables = {actionTableOf("runner", {scriptAction(EVENT_PATH_FINISH, "ex1")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    // Each lap ends on the frame before the last key's, whose point the
    // actor never shows: the path wraps to its start there. At frame 29 the
    // last segment has come 9/10 of its way down.
    const std::string lap = "-10 -22\n";
    EXPECT_EQ(session.waitForFile("laps.txt", lap + lap).substr(0, 2 * lap.size()), lap + lap);
    // And between them it is seen on the path's first leg.
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) {
        std::string why;
        for (int x = -48; x < -10; ++x)
            if ((why = differences(s, W, H, {{x, -40, 4, 4, green}})).empty()) return why;
        return "not on the first leg: " + why;
    }),
              "");
    expectCleanEnd(session);
}

TEST(Scenario, AMoveToGoesAroundAnObstacle)
{
    NEEDS_X();
    // At the key M the MoveTo action takes "mover" from the wall's left to
    // its right, around the wall; its script counts the frames on which it
    // overlaps the wall, and it reports where it stops. (A script's own
    // MoveTo ignores its obstacle and always goes straight.)
    GameSpec game = screenGame();
    game.sprites = {{"mover", {{"move", 5, 5, yellow, true}}}, {"wall", {{"stand", 7, 21, red, true}}}};
    game.actors = {spriteActor("mover", "move", -22, 0, 30200), spriteActor("wall", "stand", 0, 0, 30100)};
    game.globalCode = {{"overlaps", "int overlaps = 0;"}};
    game.scripts = {
        {"ex2", "if (abs(x - wall.x) < 6 && abs(y - wall.y) < 13) overlaps++;", {"wall"}},
        {"ex3",
         "FILE *f = fopen(\"moved.txt\", \"w\"); fprintf(f, \"%d %d %d\", (int)x, (int)y, overlaps); fclose(f);",
         {}},
    };
    game.tables = {actionTableOf("mover", {moveToOnM(22, "wall"), scriptAction(EVENT_DRAW_ACTOR, "ex2"),
                                           scriptAction(EVENT_MOVE_FINISH, "ex3")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    ASSERT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) {
        return differences(s, W, H, {{-3, -10, 7, 21, red}, {-24, -2, 5, 5, yellow}});
    }),
              "");
    ASSERT_TRUE(session.press("m"));
    const std::string moved = session.waitForFile("moved.txt", "");
    int x = 0, y = 0, overlaps = -1;
    std::istringstream(moved) >> x >> y >> overlaps;
    EXPECT_NEAR(x, 22, 3) << moved;
    EXPECT_NEAR(y, 0, 3) << moved;
    EXPECT_EQ(overlaps, 0) << "the mover went through the wall";
    expectCleanEnd(session);
}

TEST(Scenario, AMoveToAroundATiledWallKeepsOffItsTilesAndTakesTheGap)
{
    NEEDS_X();
    // "wall" is a tile set: a column of 8 x 8 bricks at x = 0 with two
    // bricks left out below the middle. At the key M the MoveTo action
    // takes "mover" across it; its script writes where it is each frame.
    // The route must go through the gap, not around the whole column.
    const int brick = 8, gapTop = 16, gapBottom = 24;
    GameSpec game = screenGame();
    game.sprites = {{"mover", {{"move", 5, 5, yellow, true}}}, {"wall", {{"brick", brick, brick, red, true}}}};
    ActorDef wall = spriteActor("wall", "brick", 0, 0, 30100);
    wall.hasTiles = true;
    wall.tiles.name = "brick";
    wall.tiles.images = {"brick"};
    std::vector<int> tileYs;
    std::vector<Box> seen;
    for (int y = -40; y <= 40; y += brick) {
        if (y == gapTop || y == gapBottom) continue;
        wall.tiles.elements.push_back({uint32_t(tileYs.size() + 1), 0, 0, 0, y});
        tileYs.push_back(y);
        seen.push_back({-brick / 2, y - brick / 2, brick, brick, red});
    }
    game.actors = {spriteActor("mover", "move", -24, 0, 30200), wall};
    game.scripts = {
        {"ex2", "FILE *f = fopen(\"trail.txt\", \"a\"); fprintf(f, \"%g %g\\n\", x, y); fclose(f);", {}},
        {"ex3", "FILE *f = fopen(\"moved.txt\", \"w\"); fprintf(f, \"%g %g\", x, y); fclose(f);", {}},
    };
    game.tables = {actionTableOf("mover", {moveToOnM(24, "wall"), scriptAction(EVENT_DRAW_ACTOR, "ex2"),
                                           scriptAction(EVENT_MOVE_FINISH, "ex3")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    seen.push_back({-26, -2, 5, 5, yellow});
    ASSERT_EQ(session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, W, H, seen); }), "");
    ASSERT_TRUE(session.press("m"));
    const std::string moved = session.waitForFile("moved.txt", "");
    double endX = 0, endY = 0;
    std::istringstream(moved) >> endX >> endY;
    EXPECT_NEAR(endX, 24, 3) << moved;
    EXPECT_NEAR(endY, 0, 3) << moved;

    // The mover's pixels are x - 2 .. x + 2, a brick's ty - 4 .. ty + 3.
    const std::string written = readTextFile(session.folder() + "/trail.txt");
    std::istringstream trail(written);
    double x = 0, y = 0;
    int positions = 0, inGap = 0;
    while (trail >> x >> y) {
        ++positions;
        const int px = int(std::floor(x)), py = int(std::floor(y));
        for (int ty : tileYs)
            EXPECT_FALSE(px - 2 <= brick / 2 - 1 && px + 2 >= -brick / 2 && py - 2 <= ty + brick / 2 - 1 &&
                         py + 2 >= ty - brick / 2)
                << "the mover at (" << x << ", " << y << ") overlaps the brick at y = " << ty;
        if (std::fabs(x) < brick && py - 2 >= gapTop - brick / 2 && py + 2 <= gapBottom + brick / 2 - 1) ++inGap;
    }
    EXPECT_GT(positions, 10);
    EXPECT_GT(inGap, 0) << "the mover did not pass through the gap:\n" << written;
    expectCleanEnd(session);
}

TEST(Scenario, AnOldLayoutGameGivesEachStartUpActorItsCreateEventOnceInOrder)
{
    NEEDS_X();
    // A definition of version 8 loads its actors as it reads them, before
    // the game runs. Each one's Create Actor script writes its clone name;
    // the key K writes a mark after them.
    GameSpec game = screenGame();
    game.era = Era{"2.0.4", 8};
    std::vector<std::string> created;
    for (const char* name : {"zeta", "alpha", "zeta", "mid"}) {
        ActorDef actor;
        actor.name = name;
        actor.cloneIndex = name == std::string("zeta") && !created.empty() ? 1 : 0;
        game.actors.push_back(actor);
        created.push_back(name + std::string(".") + std::to_string(actor.cloneIndex));
    }
    game.scripts = {
        {"ex1", "FILE *f = fopen(\"created.txt\", \"a\"); fprintf(f, \"%s\\n\", clonename); fclose(f);", {}},
        {"ex2", "FILE *f = fopen(\"created.txt\", \"a\"); fprintf(f, \"key\\n\"); fclose(f);", {}},
    };
    game.tables = {actionTableOf("zeta", {scriptAction(EVENT_CREATE_ACTOR, "ex1")}),
                   actionTableOf("alpha", {scriptAction(EVENT_CREATE_ACTOR, "ex1"), onKey(SDLK_k, "ex2")}),
                   actionTableOf("mid", {scriptAction(EVENT_CREATE_ACTOR, "ex1")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    std::string expected;
    for (const std::string& name : created) expected += name + "\n";
    // In the order the records stand in the file, then nothing more.
    ASSERT_EQ(session.waitForFile("created.txt", expected), expected);
    ASSERT_TRUE(session.press("k"));
    EXPECT_EQ(session.waitForFile("created.txt", expected + "key\n"), expected + "key\n");
    expectCleanEnd(session);
}

TEST(Scenario, ATimerCreatesActorsAtItsCount)
{
    NEEDS_X();
    // The timer fires four times; each time the spawner makes a brick one
    // step further right.
    const int step = 12, firstX = -40, row = 20;
    GameSpec game = screenGame();
    game.sprites = {{"brick", {{"brick", 8, 8, blue}}}};
    ActorDef spawner;
    spawner.name = "spawner";
    ActorDef brick = spriteActor("brick", "brick", 0, 0);
    brick.createdAtStart = 0;
    game.actors = {spawner, brick};
    game.timers = {TimerDef{"tick", 120, 0, 4, 2}};
    game.globalCode = {{"made", "int made = 0;"}};
    game.scripts = {{"ex1",
                     "CreateActor(\"brick\", \"brick\", \"\", \"\", " + std::to_string(firstX) + " + " +
                         std::to_string(step) + " * made, " + std::to_string(row) + ", 1); made++;",
                     {}}};
    RecordImage start = actionRecord(ACTION_CREATE_TIMER, EVENT_CREATE_ACTOR);
    start.text(72, 32, "tick").u32(104, 120);
    RecordImage make = scriptAction(EVENT_TIMER, "ex1");
    make.eventName("tick");
    game.tables = {actionTableOf("spawner", {start, make})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    std::vector<Box> bricks;
    for (int k = 0; k < 4; ++k) bricks.push_back({firstX + step * k, row, 8, 8, blue});
    EXPECT_EQ(session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, W, H, bricks); }), "");
    // The count is spent: no fifth brick comes.
    SDL_Delay(500);
    EXPECT_EQ(session.waitForScreen([&](const XvfbServer::Shot& s) { return differences(s, W, H, bricks); }, 1), "");
    expectCleanEnd(session);
}

TEST(Scenario, GlobalCodeIsSharedByEveryScriptAndKeepsItsState)
{
    NEEDS_X();
    // Two actors' key scripts count through one global function.
    GameSpec game = screenGame();
    game.globalCode = {{"log", "int presses = 0;\n"
                               "void note(char *who) { FILE *f = fopen(\"log.txt\", \"a\"); presses++;\n"
                               "  fprintf(f, \"%s %d\\n\", who, presses); fclose(f); }"}};
    game.sprites = {{"left", {{"stand", 8, 8, green}}}, {"right", {{"stand", 8, 8, blue}}}};
    game.actors = {spriteActor("left", "stand", -20, 0), spriteActor("right", "stand", 20, 0)};
    game.scripts = {{"ex1", "note(\"left\");", {}}, {"ex2", "note(\"right\");", {}}};
    game.tables = {actionTableOf("left", {onKey(SDLK_a, "ex1")}), actionTableOf("right", {onKey(SDLK_b, "ex2")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    // Keys before the game has loaded reach no actor: wait for its screen.
    ASSERT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) {
        return differences(s, W, H, {{-20, 0, 8, 8, green}, {20, 0, 8, 8, blue}});
    }),
              "");
    ASSERT_TRUE(session.press("a b a"));
    EXPECT_EQ(session.waitForFile("log.txt", "left 1\nright 2\nleft 3\n"), "left 1\nright 2\nleft 3\n");
    expectCleanEnd(session);
}

// The bounding box of the pixels of one colour, in world coordinates, and
// their count; x1 < x0 when there are none.
struct Seen {
    int x0 = W, y0 = H, x1 = -1, y1 = -1, count = 0;
};
Seen seenColour(const XvfbServer::Shot& s, Colour c)
{
    Seen b;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (looksLike(s, x, y, c)) {
                b.x0 = std::min(b.x0, x - W / 2), b.y0 = std::min(b.y0, y - H / 2);
                b.x1 = std::max(b.x1, x - W / 2), b.y1 = std::max(b.y1, y - H / 2);
                ++b.count;
            }
    return b;
}

TEST(Scenario, ABallBouncesOffAPadWithAPhysicalResponseAndItsCollisionEvent)
{
    NEEDS_X();
    // The ball rolls right into the pad, heavy and still; its Collision
    // event with the pad runs PhysicalResponse (the ball alone moves, the
    // masses given), then a script that notes the velocity it left with.
    // Back left of where it started, the ball stops, so that the screen
    // shows it there however late the test looks.
    GameSpec game = screenGame();
    game.sprites = {{"ball", {{"roll", 8, 8, white, true}}}, {"pad", {{"stand", 8, 40, red, true}}}};
    game.actors = {spriteActor("ball", "roll", -40, 0), spriteActor("pad", "stand", 30, 0)};
    game.scripts = {{"ex1", "xvelocity = 3;", {}},
                    {"ex2",
                     "FILE *f = fopen(\"hits.txt\", \"a\"); fprintf(f, \"%g %g\\n\", xvelocity, yvelocity); "
                     "fclose(f);",
                     {}},
                    {"ex3", "if (xvelocity < 0 && x <= -50) xvelocity = 0;", {}}};
    RecordImage bounce = actionRecord(ACTION_PHYSICAL_RESPONSE, EVENT_COLLISION);
    bounce.eventName("pad").u32(72, 0).u32(76, 4).f64(80, 1).f64(88, 1e6).f64(96, 1).f64(104, 1);
    RecordImage note = scriptAction(EVENT_COLLISION, "ex2");
    note.eventName("pad");
    game.tables = {actionTableOf(
        "ball", {scriptAction(EVENT_CREATE_ACTOR, "ex1"), bounce, note, scriptAction(EVENT_DRAW_ACTOR, "ex3")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    // One contact, one bounce: the ball leaves as fast as it came, back.
    const std::string hits = session.waitForFile("hits.txt", "");
    double vx = 0, vy = 1;
    std::istringstream(hits) >> vx >> vy;
    EXPECT_NEAR(vx, -3, 0.01) << hits;
    EXPECT_NEAR(vy, 0, 0.01) << hits;
    // And it is seen back left of where it started (x -40), whole, clear
    // of the pad: it went left after the bounce.
    EXPECT_EQ(session.waitForScreen([&](const XvfbServer::Shot& s) {
        const Seen ball = seenColour(s, white), pad = seenColour(s, red);
        if (pad.count != 8 * 40) return std::string("the pad is not whole");
        const bool left = ball.count == 64 && ball.x1 < pad.x0 && ball.x0 <= -46;
        return left ? std::string() : "ball at " + std::to_string(ball.x0) + " (" + std::to_string(ball.count) + ")";
    }),
              "");
    EXPECT_EQ(session.waitForFile("hits.txt", hits), hits) << "it hit the pad again";
    expectCleanEnd(session);
}

// "" when the pixels of that colour are exactly the glyphs of `text` in the
// digit font, wherever the text stands; else what is seen.
std::string showsDigits(const XvfbServer::Shot& s, Colour c, const std::string& text)
{
    const Seen seen = seenColour(s, c);
    // The text's own lit pixels, from its top-left lit pixel.
    int expectCount = 0, left = 1000, top = 1000;
    for (size_t i = 0; i < text.size(); ++i)
        for (int y = 0; y < kDigitHeight; ++y)
            for (int x = 0; x < kDigitWidth; ++x)
                if (figurePixel(text[i], x, y)) {
                    ++expectCount;
                    left = std::min(left, int(i) * kDigitAdvance + x), top = std::min(top, y);
                }
    if (seen.count != expectCount)
        return std::to_string(seen.count) + " lit, not " + std::to_string(expectCount) + " for \"" + text + "\"";
    for (size_t i = 0; i < text.size(); ++i)
        for (int y = 0; y < kDigitHeight; ++y)
            for (int x = 0; x < kDigitWidth; ++x) {
                if (!figurePixel(text[i], x, y)) continue;
                const int sx = W / 2 + seen.x0 + int(i) * kDigitAdvance + x - left, sy = H / 2 + seen.y0 + y - top;
                if (!looksLike(s, sx, sy, c)) return "not \"" + text + "\"";
            }
    return "";
}

TEST(Scenario, AScriptKeepsTheScoreInATextActorAndAFieldTakesTypedDigits)
{
    NEEDS_X();
    // Each Up scores a point; digits typed go into the field, which has
    // the keyboard, and Return has "judge" write what the field holds.
    GameSpec game = screenGame();
    game.fonts = {{"digits", green}, {"typed", yellow}};
    const ActorDef score = textActor("score", digitText("digits", "0"), -40, -30);
    const ActorDef field = textActor("field", digitText("typed", "0000", true), -40, 10);
    ActorDef judge;
    judge.name = "judge";
    game.actors = {score, field, judge};
    game.scripts = {
        {"ex1", "score.textNumber = score.textNumber + 1;", {"score"}},
        {"ex2", "FILE *f = fopen(\"typed.txt\", \"w\"); fprintf(f, \"%s\", field.text); fclose(f);", {"field"}}};
    game.tables = {actionTableOf("judge", {onKey(SDLK_UP, "ex1"), onKey(SDLK_RETURN, "ex2")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) { return showsDigits(s, green, "0"); }), "");
    ASSERT_TRUE(session.press("Up Up Up Up Up Up Up Up Up Up Up Up"));
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) { return showsDigits(s, green, "12"); }), "");
    // The field is as wide as its first text, and scrolls to keep the
    // cursor, at the end, in sight.
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) { return showsDigits(s, yellow, "0000"); }), "");
    ASSERT_TRUE(session.press("4 0 7"));
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) { return showsDigits(s, yellow, "0407"); }), "");
    ASSERT_TRUE(session.press("Return")) << session.waitForExit(0).err;
    EXPECT_EQ(session.waitForFile("typed.txt", "0000407"), "0000407");
    expectCleanEnd(session);
}

TEST(Scenario, TheBestScoreIsSavedAndShownAgainInTheNextRun)
{
    NEEDS_X();
    // The score starts from the saved best; each Up that beats it saves it.
    GameSpec game = screenGame();
    game.fonts = {{"digits", green}};
    game.globals = {{"best", 0, 0, "records"}};
    game.actors = {textActor("score", digitText("digits", "0"), 0, 0)};
    game.scripts = {{"ex1", "loadVars(\"best.sav\", \"records\"); textNumber = best;", {}},
                    {"ex2",
                     "textNumber = textNumber + 1; if (textNumber > best) { best = textNumber; "
                     "saveVars(\"best.sav\", \"records\"); }",
                     {}}};
    game.tables = {actionTableOf("score", {scriptAction(EVENT_CREATE_ACTOR, "ex1"), onKey(SDLK_UP, "ex2")})};
    const Bytes file = writeGameSpec(game);
    TempDir folder;

    struct Run {
        const char* shownFirst;
        const char* keys;
        const char* shownAfter;
    } runs[] = {{"0", "Up Up Up", "3"}, {"3", "Up", "4"}, {"4", "", "4"}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.shownFirst);
        PlayerSession session(file, W, H, {}, 24, folder.path());
        ASSERT_TRUE(session.ready()) << "no player window";
        EXPECT_EQ(
            session.waitForScreen([&](const XvfbServer::Shot& s) { return showsDigits(s, green, run.shownFirst); }),
            "");
        if (*run.keys) {
            ASSERT_TRUE(session.press(run.keys));
        }
        EXPECT_EQ(
            session.waitForScreen([&](const XvfbServer::Shot& s) { return showsDigits(s, green, run.shownAfter); }),
            "");
        expectCleanEnd(session);
    }
}

// Whether the recording holds any sample that is not silence.
bool audible(const std::string& recording)
{
    for (char c : recording)
        if (c != 0) return true;
    return false;
}

TEST(Scenario, AGameWithoutRegionsKeepsItsActorsBeyondTheFirstScreen)
{
    // Headless. "far" stands beyond the first screen; at frame 10 "near"
    // writes how many of each there are. An old definition makes its actors
    // while it is read, before the game runs: they too are in the default
    // region, which holds every actor of a game that defines no region.
    for (const uint32_t v : {3u, 8u, 9u, 49u}) {
        SCOPED_TRACE(v);
        GameSpec game = screenGame();
        game.era.definitionVersion = v;
        game.sprites = {{"far", {{"s", 4, 4, red}}}, {"near", {{"s", 4, 4, green}}}};
        game.actors = {spriteActor("far", "s", 3 * W, 0), spriteActor("near", "s", 0, 0)};
        game.scripts = {{"ex1",
                         "if (frame == 10) { FILE *f = fopen(\"count.txt\", \"w\"); fprintf(f, \"%d %d\", "
                         "ActorCount(\"far\"), ActorCount(\"near\")); fclose(f); ExitGame(); }",
                         {}}};
        game.tables = {actionTableOf("near", {scriptAction(EVENT_DRAW_ACTOR, "ex1")})};
        TempDir dir;
        const std::string path = dir.write("game.dat", writeGameSpec(game));
        PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, {path});
        ChildResult result = player.waitFor(20000);
        if (!result.exited) result = player.kill();
        ASSERT_TRUE(result.exited) << "the game did not end";
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readTextFile(dir.path() + "/count.txt"), "1 1") << result.err;
    }
}

TEST(Scenario, SoundAndMusicReachTheAudioDevice)
{
    // Headless, with SDL's disk driver recording what the mixer plays.
    struct Case {
        const char* what;
        const char* script;
        bool sound;
    } cases[] = {
        {"a sound", "PlaySound(\"beep.wav\", 1.0, 1);", true},
        {"music", "PlayMusic(\"tune.mod\", 1.0, 0);", true},
        {"nothing played", "x = 1;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSpec game = screenGame();
        game.files = {{"beep.wav", soundEntry(game.era.definitionVersion, sineWav(400), true)},
                      {"tune.mod", squareModule()}};
        ActorDef listener;
        listener.name = "player";
        game.actors = {listener};
        game.scripts = {{"ex1", c.script, {}}};
        game.tables = {actionTableOf("player", {scriptAction(EVENT_CREATE_ACTOR, "ex1")})};
        TempDir dir;
        const std::string path = dir.write("game.dat", writeGameSpec(game));
        const std::string recording = dir.path() + "/audio.raw";
        PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "dummy"},
                                         {"SDL_AUDIODRIVER", "disk"},
                                         {"SDL_DISKAUDIOFILE", recording},
                                         {"SDL_DISKAUDIODELAY", "10"}},
                             {path});
        ASSERT_TRUE(player.waitUntilCatching(SIGTERM, 20000));
        ChildResult result = player.waitFor(1500);
        ASSERT_FALSE(result.exited) << "exit " << result.exitCode << "\n" << result.err;
        player.sendSignal(SIGTERM);
        result = player.waitFor(10000);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string recorded = readTextFile(recording);
        EXPECT_GT(recorded.size(), 0u) << "nothing recorded";
        EXPECT_EQ(audible(recorded), c.sound) << recorded.size() << " bytes recorded";
    }
}

}  // namespace
