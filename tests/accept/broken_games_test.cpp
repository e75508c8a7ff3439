// Games broken on purpose, on the built player: a file cut short fails the
// load (with the loader's message where it has one), an actor whose sprite is missing and a script
// that does not compile leave the rest of the game running.
#include "tests/app/player_session.h"

#include "runtime/data/action_record.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace testdata;

namespace {

const int W = 96, H = 64;

GameSpec smallGame()
{
    return screenGame(W, H);
}

// An actor without sprite whose Create Actor event runs the script.
void addScriptedActor(GameSpec& game, const std::string& name, const ScriptDef& script)
{
    ActorDef actor;
    actor.name = name;
    game.actors.push_back(actor);
    game.scripts.push_back(script);
    game.tables.push_back(actionTableOf(name, {scriptAction(EVENT_CREATE_ACTOR, script.functionName)}));
}

TEST(BrokenGames, AFileCutShortEndsNormallyWithoutRunningIt)
{
    GameSpec game = smallGame();
    addScriptedActor(game, "writer", {"ex1", "FILE *f = fopen(\"ran.txt\", \"w\"); fclose(f); ExitGame();", {}});
    const Bytes whole = writeGameSpec(game);
    const size_t trailer = 16;
    auto cut = [&](size_t from, size_t to) {
        Bytes b(whole.begin(), whole.begin() + long(from));
        b.insert(b.end(), whole.begin() + long(to), whole.end());
        return b;
    };
    // Without its trailer the file holds no game and the player ends
    // silently; with the trailer but data missing before it, the loader
    // says what is wrong.
    struct Case {
        const char* what;
        Bytes file;
        bool message;
    } cases[] = {
        {"the trailer's last byte gone", cut(whole.size() - 1, whole.size()), false},
        {"empty", {}, false},
        {"the middle gone", cut(whole.size() / 4, whole.size() - trailer), true},
        {"the definition's end gone", cut(whole.size() - trailer - 40, whole.size() - trailer), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ChildResult result = playHeadless(dir.write("cut.dat", c.file));
        ASSERT_TRUE(result.exited) << "the player did not end";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 0);
        if (c.message)
            EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << "no message: " << result.err;
        else
            EXPECT_EQ(result.err, "");
        EXPECT_EQ(readTextFile(dir.path() + "/ran.txt"), "") << "a script of the broken game ran";
    }
}

TEST(BrokenGames, AScriptThatDoesNotCompileOrFaultsIsNamedAndTheGameGoesOn)
{
    // "broken" comes first and its script never runs; "faulty" stops at its
    // fault; "writer" still runs.
    GameSpec game = smallGame();
    addScriptedActor(game, "broken", {"ex1", "FILE *f = fopen(\"broken.txt\", \"w\"); fclose(f); x = ;", {}});
    addScriptedActor(game, "faulty", {"ex3", "char b[4]; int i = 9; b[i] = 1;", {}});
    addScriptedActor(game, "writer",
                     {"ex2", "FILE *f = fopen(\"ran.txt\", \"w\"); fprintf(f, \"ran\"); fclose(f); ExitGame();", {}});
    TempDir dir;
    const ChildResult result = playHeadless(dir.write("game.dat", writeGameSpec(game)));
    ASSERT_TRUE(result.exited) << "the game did not end";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Script ex1 does not compile: Error line 1: Invalid assignment\n"
                          "Script ex3: WRITE attempted beyond allowed access area\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readTextFile(dir.path() + "/ran.txt"), "ran");
    EXPECT_EQ(readTextFile(dir.path() + "/broken.txt"), "") << "the broken script ran";
}

TEST(BrokenGames, ActorsWhoseCreateEventsMakeOneAnotherStopAtTheNestingLimitWithItsMessage)
{
    // "a" makes a "b" from its Create Actor event and "b" makes an "a": the
    // chain that "starter" begins nests script runs until the machine's limit
    // refuses one, which the author is told of; the game then goes on.
    GameSpec game = smallGame();
    game.sprites = {{"a", {{"lit", 2, 2, red}}}, {"b", {{"lit", 2, 2, green}}}};
    for (const char* name : {"a", "b"}) {
        ActorDef made = spriteActor(name, "lit", 0, 0);
        made.createdAtStart = 0;
        game.actors.push_back(made);
    }
    game.scripts = {{"ex1", "CreateActor(\"b\", \"lit\", \"\", \"\", 1, 0, 0);", {}},
                    {"ex2", "CreateActor(\"a\", \"lit\", \"\", \"\", 1, 0, 0);", {}}};
    game.tables = {actionTableOf("a", {scriptAction(EVENT_CREATE_ACTOR, "ex1")}),
                   actionTableOf("b", {scriptAction(EVENT_CREATE_ACTOR, "ex2")})};
    addScriptedActor(game, "starter",
                     {"ex3",
                      "if (frame == 3) CreateActor(\"a\", \"lit\", \"\", \"\", 0, 0, 0); "
                      "if (frame == 6) { FILE *f = fopen(\"made.txt\", \"w\"); "
                      "fprintf(f, \"%d %d\", ActorCount(\"a\"), ActorCount(\"b\")); fclose(f); ExitGame(); }",
                      {}});
    game.tables.back() = actionTableOf("starter", {scriptAction(EVENT_DRAW_ACTOR, "ex3")});
    TempDir dir;
    const ChildResult result = playHeadless(dir.write("game.dat", writeGameSpec(game)));
    ASSERT_TRUE(result.exited) << "the game did not end";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The starter's run and 199 Create Actor runs nest; the 200th is refused.
    EXPECT_EQ(result.err,
              "Script ex2: Error line 0: Some thing in your code can be caused a loop and game can't execute right\n");
    EXPECT_EQ(readTextFile(dir.path() + "/made.txt"), "100 100");
}

TEST(BrokenGames, AGameWhoseDataHoldsNoViewPlaysInTheViewOfAnEmptyGame)
{
    // Without a view no region would load its actors: the game would show
    // an empty screen for ever.
    GameSpec game = smallGame();
    game.withoutView = true;
    addScriptedActor(game, "writer",
                     {"ex1",
                      "FILE *f = fopen(\"view.txt\", \"w\"); "
                      "fprintf(f, \"%g %g %d %d\", view.x, view.y, view.width, view.height); fclose(f); ExitGame();",
                      {}});
    TempDir dir;
    const ChildResult result = playHeadless(dir.write("game.dat", writeGameSpec(game)));
    ASSERT_TRUE(result.exited) << "the game did not end";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The view of an empty game: the game's size, centred on the origin.
    EXPECT_EQ(readTextFile(dir.path() + "/view.txt"),
              std::to_string(-W / 2) + " " + std::to_string(-H / 2) + " " + std::to_string(W) + " " + std::to_string(H));
}

TEST(BrokenGames, AnActorWhoseSpriteIsMissingIsMadeEmptyAndTheRestShows)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    // "ghost" names an animation of a sprite the game does not hold; its
    // own script still runs and reports its size; "marker" shows.
    GameSpec game = smallGame();
    game.sprites = {{"marker", {{"lit", 6, 4, green}}}};
    game.actors = {spriteActor("marker", "lit", -20, 8), spriteActor("ghost", "lost", 10, -10)};
    const ScriptDef report{"ex1",
                           "FILE *f = fopen(\"ghost.txt\", \"w\"); fprintf(f, \"%g %g %d %d\", x, y, width, height); "
                           "fclose(f);",
                           {}};
    game.scripts = {report};
    game.tables = {actionTableOf("ghost", {scriptAction(EVENT_CREATE_ACTOR, "ex1")})};

    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_TRUE(session.ready()) << "no player window";
    EXPECT_EQ(session.waitForScreen([](const XvfbServer::Shot& s) {
        return differences(s, W, H, {{-20, 8, 6, 4, green}});
    }),
              "");
    EXPECT_EQ(session.waitForFile("ghost.txt", "10 -10 0 0"), "10 -10 0 0");
    const ChildResult result = session.close();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A Create Actor script that never ends keeps the main thread for ever;
// a close request still ends the player normally. Each run waits until the
// script has said it loops before it asks.
const ScriptDef endlessScript{
    "ex1", "FILE *f = fopen(\"looping.txt\", \"w\"); fprintf(f, \"looping\"); fclose(f); for (;;) {}", {}};

TEST(BrokenGames, AnEndlessScriptStillLetsACloseSignalEndThePlayer)
{
    GameSpec game = smallGame();
    addScriptedActor(game, "looper", endlessScript);
    TempDir dir;
    PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
                         {dir.write("game.dat", writeGameSpec(game))});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readTextFile(dir.path() + "/looping.txt") != "looping" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(readTextFile(dir.path() + "/looping.txt"), "looping") << "the script did not start";
    player.sendSignal(SIGTERM);
    const ChildResult result = player.waitFor(10000);
    ASSERT_TRUE(result.exited) << "still running after SIGTERM";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(BrokenGames, AnEndlessScriptStillLetsTheWindowBeClosed)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    GameSpec game = smallGame();
    addScriptedActor(game, "looper", endlessScript);
    PlayerSession session(writeGameSpec(game), W, H);
    ASSERT_EQ(session.waitForFile("looping.txt", "looping", 20), "looping") << "the script did not start";
    const ChildResult result = session.close();
    ASSERT_TRUE(result.exited) << "still running after the close request";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
