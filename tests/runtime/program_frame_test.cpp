/*
 * Checks the pieces around the main loop: choosing the game file from the arguments, dropping
 * repeated mouse motion, picking the next event or frame tick, purging between games, quitting,
 * and drawing with a retrace wait. Service pointers are replaced through StandIn, so the tests
 * record calls or drive timers themselves. Much of the state is global (frameDue, gameControl,
 * gameState, the counters here), so tests set it before use and put back what could reach a later
 * test.
 */
#include "recording_frame_steps.h"
#include "platform/system.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/game_file_choice.h"
#include "runtime/game/gamecontrol.h"
#include "runtime/data/game_state.h"
#include "runtime/game/program_frame.h"
#include "sprite/engine.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <csignal>

namespace {

struct ChoiceCase {
    std::vector<const char*> argv;
    const char* directory;
    const char* fileName;
};

// Exactly one non-empty argument names the file; otherwise the executable's own path is split into
// directory and name. A path without a leading '/' is joined to the current directory, and ".."
// stays as written. With a backslash present the split is at the last one, so
// "C:\games\my/game.dat" leaves "my/game.dat" as the name.
TEST(GameFileChoice, TheOneArgumentFromTheCurrentDirectoryElseTheExecutable)
{
    const std::string exe = "/opt/games/vekora";
    const std::string here = "/home/ann";
    const ChoiceCase cases[] = {
        {{"vekora"}, "/opt/games", "vekora"},
        {{"vekora", "game.dat"}, "/home/ann", "game.dat"},
        {{"vekora", "dir/game.dat"}, "/home/ann/dir", "game.dat"},
        {{"vekora", "../x/game.dat"}, "/home/ann/../x", "game.dat"},
        {{"vekora", "/srv/x/game.dat"}, "/srv/x", "game.dat"},
        {{"vekora", "/game.dat"}, "", "game.dat"},                                     // the root directory
        {{"vekora", "C:\\games\\my/game.dat"}, "/home/ann/C:\\games", "my/game.dat"},  // '\' goes first
        {{"vekora", "database/x.dat"}, "/home/ann/database", "x.dat"},                 // "data" is nothing special
        {{"vekora", ""}, "/opt/games", "vekora"},                                      // an empty argument
        {{"vekora", "a/one.dat", "b/two.dat"}, "/opt/games", "vekora"},                // more than one argument
    };
    for (const ChoiceCase& c : cases) {
        const GameFileChoice choice = chooseGameFile(static_cast<int>(c.argv.size()), c.argv.data(), exe, here);
        const std::string args = c.argv.size() > 1 ? c.argv[1] : "(none)";
        EXPECT_EQ(choice.directory, c.directory) << args;
        EXPECT_EQ(choice.fileName, c.fileName) << args;
    }
    // An executable in the root directory: an empty home directory.
    EXPECT_EQ(chooseGameFile(1, cases[0].argv.data(), "/vekora", here).directory, "");
    // A current directory the system does not name is ".".
    EXPECT_EQ(chooseGameFile(2, cases[1].argv.data(), exe, "").directory, ".");
}

// The function remembers the last motion between calls, so the order of these checks matters: (17,
// 23) is new, then repeated, and x = 18 makes it new again.
TEST(MainLoop, ARepeatedMotionIsDropped)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 17;
    motion.motion.y = 23;
    EXPECT_FALSE(isRepeatedMotion(motion));
    EXPECT_TRUE(isRepeatedMotion(motion));
    motion.motion.x = 18;
    EXPECT_FALSE(isRepeatedMotion(motion));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(isRepeatedMotion(key));
}

// Starts SDL video for each test, since the waits read SDL's event queue. TearDown clears frameDue
// so that a tick left due cannot leak into the next test.
class EventWaitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override
    {
        frameDue = 0;
        timers.restore();
        SDL_Quit();
    }
    static void push(Uint8 type)
    {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    StandIn<bool (*)()> timers;
};

// A nonzero frameDue makes a tick due, reported as SDL_USEREVENT. Both keys come out first, in the
// order they were pushed, although the tick was due before the first wait.
TEST_F(EventWaitTest, QueuedEventsComeBeforeADueTick)
{
    push(SDL_KEYDOWN);
    push(SDL_KEYUP);
    frameDue = 1;
    SDL_Event event;
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_KEYDOWN);
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_KEYUP);
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_USEREVENT);
}

int timerRuns = 0;

TEST_F(EventWaitTest, DueTimersRunWhileNoEventWaits)
{
    timerRuns = 0;
    timers.put(gameServices().runDueTimers, [] {
        // The third run makes the tick due, which lets the single wait below return; hence exactly
        // three runs.
        if (++timerRuns == 3) frameDue = 1;
        return true;
    });
    SDL_Event event;
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_USEREVENT);
    EXPECT_EQ(timerRuns, 3);
}

TEST(MemoryPurge, TheGamesPartInOrder)
{
    RecordingFrameSteps parts;
    StandIn recording(gameServices().frameSteps, &parts);
    purgeRuntimeObjects();
    EXPECT_EQ(parts.steps, (std::vector<std::string>{"destroyPathFinders", "releaseMessagePool"}))
        << "no parked actors without a GameControl";

    // Cleared so that the second expectation covers only the purge made while a GameControl
    // exists.
    parts.steps.clear();
    {
        GameControl game;
        purgeRuntimeObjects();
    }
    // The game was local to the block above, so the global must not keep pointing at it.
    gameControl = nullptr;
    EXPECT_EQ(parts.steps,
              (std::vector<std::string>{"destroyPathFinders", "releaseMessagePool", "deleteParkedActors(force)"}));
}

TEST(MainLoop, TheFirstQuitEndsEveryGame)
{
    GameControl game;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(game.HandleEvent(quit)) << "a game that is not packed, or none";
    EXPECT_TRUE(game.HandleEvent(quit)) << "a quit after the one that ended the loop goes on";
    gameControl = nullptr;
}

// The signal is raised last yet comes out before the queued key and the due tick. The second is
// raised only after the first quit was taken, so two signals give two quits and then the key.
TEST_F(EventWaitTest, ACloseSignalComesFirstAsAQuit)
{
    catchCloseSignals();
    push(SDL_KEYDOWN);
    frameDue = 1;
    std::raise(SIGTERM);
    SDL_Event event;
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_QUIT);
    std::raise(SIGINT);
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_QUIT);
    ASSERT_TRUE(waitEventOrTick(event));
    EXPECT_EQ(event.type, SDL_KEYDOWN) << "each signal gives one quit";
}

int retraceWaits = 0;
std::vector<int> shownRectCounts;

// The engine that start-up makes waits for the retrace before it shows a
// frame, only while a game runs.
TEST(StartUp, TheEnginesDrawWaitsForTheRetraceInGameMode)
{
    appInit();
    ASSERT_NE(krEngine, nullptr);
    // The comma expression counts the wait, then returns 0 as the service's result.
    StandIn counting(gameServices().verticalRetraceWait, [] { return ++retraceWaits, 0; });
    // Notes how many waits had happened when a frame is shown. A wait made after showing would
    // give 0 for the second frame instead of 1.
    krEngine->display.updateRects = [](SDL_Surface*, int, SDL_Rect*) { shownRectCounts.push_back(retraceWaits); };
    const uint32_t colour = 0xFF102030u;
    // Out of game, in game, out again: only the middle frame adds a wait, so the counts are 0, 1,
    // 1.
    for (uint8_t mode : {0, 1, 0}) {
        gameState.gameMode = mode;
        krEngine->FillBackground(&colour);
        krEngine->Draw();
    }
    EXPECT_EQ(shownRectCounts, (std::vector<int>{0, 1, 1})) << "waits counted when each frame was shown";
    gameState.gameMode = 0;
    appShutdown();
}

}  // namespace
