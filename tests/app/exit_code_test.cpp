#include "child_process.h"

#include "core/alloc.h"
#include "runtime/gamecontrol.h"
#include "runtime/program_frame.h"
#include "runtime/program_frame_seam.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

const char* const errorTwoLine = "Error 2: Not Enough Memory to execute the game\n";

TEST(Player, FailingSdlExitsWith255AndTheErrorTwoReport)
{
    PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "bogus"}});
    const ChildResult result = player.waitFor(10000);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out.rfind("Couldn't initialize SDL: ", 0), 0u) << result.out;
    EXPECT_EQ(result.err, errorTwoLine);
}

// With no game (none of the names tried opens) the start-up window and its
// loop run until the player is killed; a quit (SIGTERM becomes one) does not
// end a game that is not packed.
void expectRunsUntilKilled(const char* videoDriver)
{
    PlayerProcess player(Environment{{"SDL_VIDEODRIVER", videoDriver}, {"SDL_AUDIODRIVER", "dummy"}},
                         {"/nonexistent-directory/game.dat"});
    ChildResult result = player.waitFor(1500);
    ASSERT_FALSE(result.exited) << "exit " << result.exitCode << " signal " << result.signal << "\n" << result.err;
    player.sendSignal(SIGTERM);
    result = player.waitFor(300);
    EXPECT_FALSE(result.exited);
    result = player.kill();
    EXPECT_EQ(result.err, "");
}

TEST(Player, WithoutAGameRunsUntilKilledOnTheDummyDriver)
{
    expectRunsUntilKilled("dummy");
}

TEST(Player, WithoutAGameRunsUntilKilledUnderX)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server";
    expectRunsUntilKilled("x11");
}

// The exits of start-up, run in a child of the test with one SDL call made
// to fail.
SDL_Surface* noVideoMode(int, int, int, Uint32)
{
    return nullptr;
}

const SDL_version* oldSdl()
{
    static const SDL_version version{1, 1, 9};
    return &version;
}

char program[] = "vekora";
char* argv1[] = {program, nullptr};

TEST(PlayerDeathTest, StartUpExits)
{
    EXPECT_EXIT(
        {
            setVideoModeFunction = noVideoMode;
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(3), errorTwoLine);
    EXPECT_EXIT(
        {
            linkedSdlVersion = oldSdl;
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(254), errorTwoLine);
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "bogus", 1);
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(255), errorTwoLine);
}

// A loader that stands in for the game's: it fails, or loads a packed game
// whose player quits at once, or runs out of memory.
class StandInLoader : public FrameCollaborators {
public:
    enum Outcome { Fails, FailsSilently, PackedGameThatQuits, RunsOutOfMemory } outcome;
    explicit StandInLoader(Outcome o) : outcome(o) {}

    bool loadGame(const std::string&) override
    {
        switch (outcome) {
        case Fails: SDL_SetError("The game is damaged"); return false;
        case FailsSilently: return false;
        case PackedGameThatQuits: {
            gameControl->packedGame = 1;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return true;
        }
        case RunsOutOfMemory:
            setRawAllocator(RawAllocator{[](size_t) -> void* { return nullptr; }, std::realloc, std::calloc,
                                         standardRawAllocator().allocateAligned, std::free});
            safeMalloc(100);
            return true;
        }
        return true;
    }
};

void runWith(StandInLoader::Outcome outcome)
{
    static StandInLoader loader(outcome);
    loader.outcome = outcome;
    setFrameCollaborators(&loader);
    runProgram(1, argv1);
}

TEST(PlayerDeathTest, AFailedLoadExitsWithZero)
{
    EXPECT_EXIT(runWith(StandInLoader::Fails), testing::ExitedWithCode(0), "^Error: The game is damaged\n$");
    EXPECT_EXIT(runWith(StandInLoader::FailsSilently), testing::ExitedWithCode(0), "^$");
}

TEST(PlayerDeathTest, AQuitEndsAPackedGameNormally)
{
    EXPECT_EXIT(runWith(StandInLoader::PackedGameThatQuits), testing::ExitedWithCode(0), "^$");
}

TEST(PlayerDeathTest, OutOfMemoryShowsOnlyItsOwnReport)
{
    EXPECT_EXIT(runWith(StandInLoader::RunsOutOfMemory), testing::ExitedWithCode(5),
                "^Error: Not Enough Memory to execute the game\n$");
}

}  // namespace
