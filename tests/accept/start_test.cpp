// How the player starts, as a Linux program does: a game named by a path
// relative to the current directory, a FIFO in place of the game or of a
// saved-variables file (refused at once, never waited on), and a limit on
// the address space well below the script space's full range.
#include "tests/app/player_session.h"

#include "runtime/data/action_record.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using namespace testdata;

namespace {

// A game whose one actor runs the script as it is created.
Bytes scriptGame(const std::string& code)
{
    GameSpec game = screenGame(96, 64);
    ActorDef actor;
    actor.name = "writer";
    game.actors.push_back(actor);
    game.scripts.push_back({"ex1", code, {}});
    game.tables.push_back(actionTableOf("writer", {scriptAction(EVENT_CREATE_ACTOR, "ex1")}));
    return writeGameSpec(game);
}

// Writes "ran" into the game's folder after `first` and ends the game.
std::string writesRanAfter(const std::string& first)
{
    return "FILE *f; " + first + " f = fopen(\"ran.txt\", \"w\"); fprintf(f, \"ran\"); fclose(f); ExitGame();";
}
const std::string writesRan = writesRanAfter("");

const Environment headless{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

// Waits for the player to end by itself; a player that does not is killed.
ChildResult finish(PlayerProcess& player)
{
    ChildResult result = player.waitFor(20000);
    return result.exited ? result : player.kill();
}

TEST(PlayerStart, AGameNamedRelativeToTheCurrentDirectoryIsPlayed)
{
    TempDir dir;
    dir.write("sub/game.dat", scriptGame(writesRan));
    for (const char* name : {"game.dat", "./game.dat", "../sub/game.dat"}) {
        SCOPED_TRACE(name);
        std::remove((dir.path() + "/sub/ran.txt").c_str());
        PlayerProcess player(headless, {name}, StartOptions{0, 0, dir.path() + "/sub"});
        const ChildResult result = finish(player);
        ASSERT_TRUE(result.exited) << "the game did not end";
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readTextFile(dir.path() + "/sub/ran.txt"), "ran") << result.err;
    }
}

// No process writes into the FIFOs: a player that opened one to read
// would wait for ever.
TEST(PlayerStart, AFifoAsTheGameIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.path() + "/game.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PlayerProcess player(headless, {fifo});
    const ChildResult result = finish(player);
    ASSERT_TRUE(result.exited) << "the player waits on the FIFO";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, fifo + ": not a regular file\n");
}

TEST(PlayerStart, AFifoAsTheSavedVariablesFileIsRefusedAndTheGameGoesOn)
{
    TempDir dir;
    const std::string game = dir.write("game.dat", scriptGame(writesRanAfter("loadVars(\"game.sav\", \"g\");")));
    const std::string fifo = dir.path() + "/game.sav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PlayerProcess player(headless, {game});
    const ChildResult result = finish(player);
    ASSERT_TRUE(result.exited) << "the player waits on the FIFO";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, fifo + ": not a regular file\n");
    EXPECT_EQ(readTextFile(dir.path() + "/ran.txt"), "ran");
}

// 1.5 GB of address space is far less than the script space's full range
// of 4 GiB, and more than the game and the heap its memory limit needs.
// Below even that, the player says what it could not reserve.
TEST(PlayerStart, UnderAnAddressSpaceLimitTheScriptsStillRun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps more address space than any limit allows";
#endif
    TempDir dir;
    const std::string game = dir.write("game.dat", scriptGame(writesRan));
    PlayerProcess player(headless, {game}, StartOptions{0, size_t(1500) << 20, ""});
    const ChildResult result = finish(player);
    ASSERT_TRUE(result.exited) << "the game did not end";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readTextFile(dir.path() + "/ran.txt"), "ran");

    PlayerProcess starved(headless, {game}, StartOptions{0, size_t(400) << 20, ""});
    const ChildResult refused = finish(starved);
    ASSERT_TRUE(refused.exited) << "the game did not end";
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_EQ(refused.err.rfind("The scripts' 640 MiB of address space cannot be reserved: ", 0), 0u) << refused.err;
}

}  // namespace
