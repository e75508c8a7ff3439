#include "child_process.h"
#include "x_window.h"

#include "core/alloc.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame.h"
#include "runtime/game/program_frame_steps.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A display number that no X server of this machine has: no socket for it.
std::string displayWithoutServer()
{
    for (int n = 900;; ++n)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0) return ":" + std::to_string(n);
}

// SDL failing to start, on a driver it does not know or a display that is
// not there, exits with 255 and says why in one line, nothing more.
TEST(Player, FailingSdlExitsWith255AndSaysOnlyWhy)
{
    const Environment cases[] = {{{"SDL_VIDEODRIVER", "bogus"}},
                                 {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", displayWithoutServer()}}};
    for (const Environment& environment : cases) {
        SCOPED_TRACE(environment.begin()->second);
        PlayerProcess player(environment);
        const ChildResult result = player.waitFor(kPatienceMs);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("Couldn't initialize SDL: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// With no game (none of the names tried opens) the start-up window and its
// loop run until a close request: SIGTERM, SIGINT or, under X, the window
// manager's close message. Each ends the player normally.
enum class CloseRequest { Term, Interrupt, Window };

void expectCloseRequestEndsIt(const char* videoDriver, CloseRequest request)
{
    const std::string windowClass = "vekora-close-" + std::to_string(getpid());
    // A sanitized player that ends lists the leak suppressions it used.
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    PlayerProcess player(
        Environment{{"SDL_VIDEODRIVER", videoDriver},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"SDL_VIDEO_X11_WMCLASS", windowClass},
                    {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}},
        {"/nonexistent-directory/game.dat"});
    ChildResult result = player.waitFor(1000);
    ASSERT_FALSE(result.exited) << "exit " << result.exitCode << " signal " << result.signal << "\n" << result.err;
    // On a loaded machine the player may still be starting after that second;
    // its window shows that its loop runs.
    if (std::strcmp(videoDriver, "x11") == 0) {
        ASSERT_TRUE(waitForWindow(windowClass, kPatienceMs)) << "no window of class " << windowClass;
    }
    switch (request) {
    case CloseRequest::Term:
        ASSERT_TRUE(player.waitUntilCatching(SIGTERM, kPatienceMs));
        player.sendSignal(SIGTERM);
        break;
    case CloseRequest::Interrupt:
        ASSERT_TRUE(player.waitUntilCatching(SIGINT, kPatienceMs));
        player.sendSignal(SIGINT);
        break;
    case CloseRequest::Window:
        ASSERT_TRUE(askWindowToClose(windowClass)) << "no window of class " << windowClass;
        break;
    }
    result = player.waitFor(kPatienceMs);
    ASSERT_TRUE(result.exited) << "still running";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

TEST(Player, WithoutAGameACloseSignalEndsItOnTheDummyDriver)
{
    expectCloseRequestEndsIt("dummy", CloseRequest::Term);
    expectCloseRequestEndsIt("dummy", CloseRequest::Interrupt);
}

TEST(Player, WithoutAGameEveryCloseRequestEndsItUnderX)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server";
    for (CloseRequest request : {CloseRequest::Term, CloseRequest::Interrupt, CloseRequest::Window})
        expectCloseRequestEndsIt("x11", request);
}

// The exits of start-up, run in a child of the test with one SDL call made
// to fail.
SDL_Surface* noVideoMode(int, int, int, Uint32)
{
    SDL_SetError("No mode for you");
    return nullptr;
}

const SDL_version* oldSdl()
{
    static const SDL_version version{1, 1, 9};
    return &version;
}

char program[] = "vekora";
char* argv1[] = {program, nullptr};

// Each says only its own reason.
TEST(PlayerDeathTest, StartUpExits)
{
    EXPECT_EXIT(
        {
            StandIn refused(gameServices().setVideoMode, noVideoMode);
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(3), "^Couldn't set a 640x480 video mode: No mode for you\n$");
    EXPECT_EXIT(
        {
            StandIn old(gameServices().linkedSdlVersion, oldSdl);
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(254), "^SDL version must be at least 1.2.0\n$");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "bogus", 1);
            runProgram(1, argv1);
        },
        testing::ExitedWithCode(255), "^Couldn't initialize SDL: [^\n]*\n$");
}

// A loader that stands in for the game's: it fails, or loads a packed game
// whose player quits at once, or runs out of memory.
class StandInLoader : public FrameSteps {
public:
    enum Outcome {
        Fails,
        FailsSilently,
        PackedGameThatQuits,
        NoGame,
        QuitWhileLoading,
        CloseSignalWhileLoading,
        RunsOutOfMemory
    } outcome;
    explicit StandInLoader(Outcome o) : outcome(o) {}

    bool loadGame(const std::string&) override
    {
        switch (outcome) {
        case Fails: SDL_SetError("The game is damaged"); return false;
        case FailsSilently: return false;
        case PackedGameThatQuits: {
            gameState.packedGame = 1;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return true;
        }
        case NoGame: return true;
        case QuitWhileLoading: {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return true;
        }
        case CloseSignalWhileLoading: std::raise(SIGTERM); return true;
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
    StandIn loading(gameServices().frameSteps, &loader);
    runProgram(1, argv1);
}

TEST(PlayerDeathTest, AFailedLoadExitsWithZero)
{
    EXPECT_EXIT(runWith(StandInLoader::Fails), testing::ExitedWithCode(0), "^Error: The game is damaged\n$");
    EXPECT_EXIT(runWith(StandInLoader::FailsSilently), testing::ExitedWithCode(0), "^$");
}

// A display that refuses the first connections, and no audio device.
int refusedVideoTwiceAndNoAudio(Uint32 flags)
{
    static int refusals = 0;
    if (flags & SDL_INIT_AUDIO) return SDL_SetError("No available audio device"), -1;
    if (refusals++ < 2) return SDL_SetError("Couldn't open X11 display"), -1;
    return SDL_InitSubSystem(flags);
}

TEST(PlayerDeathTest, StartsThroughABrieflyRefusedDisplayAndWithoutAudio)
{
    EXPECT_EXIT(
        {
            StandIn refusing(gameServices().sdlInitSubSystem, refusedVideoTwiceAndNoAudio);
            runWith(StandInLoader::PackedGameThatQuits);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(PlayerDeathTest, AQuitEndsAPackedGameNormally)
{
    EXPECT_EXIT(runWith(StandInLoader::PackedGameThatQuits), testing::ExitedWithCode(0), "^$");
}

// A close request during start-up or loading, in a game that is not packed.
SDL_Surface* videoModeAfterAnInterrupt(int width, int height, int bitsPerPixel, Uint32 flags)
{
    std::raise(SIGINT);
    return SDL_SetVideoMode(width, height, bitsPerPixel, flags);
}

TEST(PlayerDeathTest, ACloseRequestDuringStartUpOrLoadingEndsItNormally)
{
    EXPECT_EXIT(runWith(StandInLoader::QuitWhileLoading), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(runWith(StandInLoader::CloseSignalWhileLoading), testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(
        {
            StandIn interrupted(gameServices().setVideoMode, videoModeAfterAnInterrupt);
            runWith(StandInLoader::NoGame);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(PlayerDeathTest, OutOfMemoryShowsOnlyItsOwnReport)
{
    EXPECT_EXIT(runWith(StandInLoader::RunsOutOfMemory), testing::ExitedWithCode(5),
                "^Error: Not Enough Memory to execute the game\n$");
}

}  // namespace
