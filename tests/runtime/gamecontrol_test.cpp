// GameControl's game mode, video mode, reset and pause on the dummy drivers.
#include "platform/system.h"
#include "platform/window.h"
#include "runtime/game/frame_tick.h"
#include "runtime/data/normal_priority.h"
#include "runtime/world/actor_kinds.h"
#include "tests/runtime/game_fixture.h"

namespace {

// Drives the game control through entering and leaving game mode, pausing, clearing a game and
// restoring lost display surfaces, and reads the results back from global state, SDL and the
// mixer. Tests that watch the display put a replacement into gameServices().setVideoMode: one
// refuses every call, the other counts calls and refuses as many as refusalsLeft says. The two
// counters are shared globals, so a test or its fixture sets them before use. The LostSurfaces
// fixture begins inside game mode with one frame drawn, then lets each test raise the lost flag
// and check what the restore did.
int modesSet = 0;
int refusalsLeft = 0;  // the next calls the display refuses
// Refused calls are counted as well, so one refusal followed by a success leaves modesSet at 2.
SDL_Surface* countingVideoMode(int w, int h, int bpp, Uint32 flags)
{
    ++modesSet;
    if (refusalsLeft > 0) {
        --refusalsLeft;
        return nullptr;
    }
    return SDL_SetVideoMode(w, h, bpp, flags);
}

SDL_Surface* refusedVideoMode(int, int, int, Uint32)
{
    return nullptr;
}

}  // namespace

using GameControlTest = GameFixture;

TEST_F(GameControlTest, ConstructionOpensAudioAndKnowsTheSpecialNames)
{
    EXPECT_EQ(gameSound.audioOpen, 1);
    // An argument of -1 only asks how many channels there are and changes nothing.
    EXPECT_EQ(Mix_AllocateChannels(-1), 8);
    EXPECT_EQ(gameState.viewMargin, 20);
    Actor* code = nullptr;
    ASSERT_TRUE(actorRegistry().aliveNames.FindValue("Collide Actor", code));
    // The special names hold small integer codes in place of actor pointers, so the value is
    // compared as a number and must not be dereferenced.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(code), 4u);
    ASSERT_TRUE(actorRegistry().definedNames.FindValue("parent", code));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(code), 2u);
    ASSERT_TRUE(actorRegistry().aliveNames.FindValue("", code));
    EXPECT_EQ(code, nullptr);
}

TEST_F(GameControlTest, FrameIntervalFollowsTheRateAndZeroMeansTheDefault)
{
    // The interval is 1000 / rate in whole milliseconds, but at least 2: 333 gives 3, 334 gives
    // 2.99 cut to 2, and 1000 would give 1 but is held at 2. A rate of 0 gives the same 33 as a
    // rate of 30.
    const struct {
        uint16_t rate;
        int32_t interval;
    } cases[] = {{30, 33}, {333, 3}, {334, 2}, {1000, 2}, {0, 33}};
    for (const auto& c : cases) {
        gameState.frameRate = c.rate;
        ASSERT_TRUE(game->SetGameMode(true));
        EXPECT_EQ(frameInterval.load(), c.interval) << c.rate;
        ASSERT_TRUE(game->SetGameMode(false));
        // Outside game mode the interval is 8 whatever the rate.
        EXPECT_EQ(frameInterval.load(), 8);
    }
}

TEST_F(GameControlTest, EnteringTwiceRunsOnlyTheFirstStepAgain)
{
    ASSERT_TRUE(game->SetGameMode(true));
    // A marker value: it survives the second entry because the steps that would set the counter
    // are skipped, while keepNames and gamePaused are cleared each time.
    gameState.frameCounter = 55;
    gameState.keepNames = 1;
    gameState.gamePaused = 1;
    ASSERT_TRUE(game->SetGameMode(true));
    EXPECT_EQ(gameState.frameCounter, 55u);
    EXPECT_EQ(gameState.keepNames, 0);
    EXPECT_EQ(gameState.gamePaused, 0);
}

TEST_F(GameControlTest, VideoModeIsSetAgainOnlyWhenSomethingChanged)
{
    videoModeStandIn.put(gameServices().setVideoMode, countingVideoMode);
    modesSet = 0;
    // The current surface is fetched anew for each call, since SDL may replace it when a mode is
    // set.
    ASSERT_TRUE(game->SetVideoMode(320, 200, 0, SDL_GetVideoSurface()));
    EXPECT_EQ(modesSet, 1);
    ASSERT_TRUE(game->SetVideoMode(320, 200, 0, SDL_GetVideoSurface()));
    EXPECT_EQ(modesSet, 1);
    // Size and flags stay the same here, so the changed option alone must cause the second mode
    // set.
    game->videoOption = 1;
    ASSERT_TRUE(game->SetVideoMode(320, 200, 0, SDL_GetVideoSurface()));
    EXPECT_EQ(modesSet, 2);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 320);
}

TEST_F(GameControlTest, RefusedVideoModeExplainsTheResolution)
{
    videoModeStandIn.put(gameServices().setVideoMode, refusedVideoMode);
    // An unusual size shows that the message takes its numbers from gameState.
    gameState.width = 1234;
    gameState.height = 567;
    const LoadStatus mode = game->SetGameMode(true);
    EXPECT_FALSE(mode);
    EXPECT_EQ(mode.message(), "This game requires a screen resolution (1234x567).\nPlease, change the machine "
                              "resolution or contact the game vendor.");
}

TEST_F(GameControlTest, LeavingGameModeResetsVolumesAndPanning)
{
    ASSERT_TRUE(game->SetGameMode(true));
    Mix_Volume(-1, 10);
    Mix_VolumeMusic(20);
    ASSERT_TRUE(game->SetGameMode(false));
    // A volume of -1 only queries. For channel -1 SDL_mixer answers with the average over the
    // channels, and 128 is its full volume.
    EXPECT_EQ(Mix_Volume(-1, -1), 128);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

// After a game the clone counter of a name starts from its definitions
// again: an actor made then takes the index after the highest one defined.
TEST_F(GameControlTest, LeavingGameModeCountsClonesFromTheDefinitionsLeft)
{
    Actor* defined[3];
    // The three definitions take the indexes 0, 1 and 2, so after the game the counter must stand
    // at 3.
    for (Actor*& a : defined) a = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    ASSERT_STREQ(defined[2]->CloneName(), "ball.2");
    ASSERT_TRUE(game->SetGameMode(true));
    (new Actor("ball", nullptr, 0, 0, 0, nullptr, true, 7))->Register();  // it goes with the game
    ASSERT_TRUE(game->SetGameMode(false));
    ASSERT_EQ(actorRegistry().CloneCount("ball"), 3);
    Actor* next = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    EXPECT_STREQ(next->CloneName(), "ball.3");
    delete next;
    // The definitions outlive the game mode, so the test deletes them itself.
    for (Actor* a : defined) delete a;
}

TEST_F(GameControlTest, ResumingPushesOneKeyUpPerHeldKey)
{
    SDL_Event drop;
    // Events left over from set-up are drained first, or they could be mistaken for the key ups
    // pushed on resuming.
    while (SDL_PollEvent(&drop)) {
    }
    gameInput.heldKeys.Add(SDLK_a, 1);
    gameInput.heldKeys.Add(SDLK_LEFT, 1);
    game->Pause(true);
    // Pausing twice does not nest: a single resume releases the keys and empties the held list.
    game->Pause(true);
    game->Pause(false);
    EXPECT_EQ(gameInput.heldKeys.Count(), 0u);
    std::set<int> ups;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_KEYUP) ups.insert(e.key.keysym.sym);
    EXPECT_EQ(ups, (std::set<int>{SDLK_a, SDLK_LEFT}));
    // Resuming a game that is not paused pushes nothing.
    game->Pause(false);
    EXPECT_EQ(SDL_PollEvent(&e), 0);
}

TEST_F(GameControlTest, NormalPriorityHoldsForItsScopeOnly)
{
    ASSERT_TRUE(game->SetGameMode(true));
    EXPECT_EQ(threadPriority(), THREAD_PRIORITY_TIME_CRITICAL);
    {
        NormalPriority normal;
        EXPECT_EQ(threadPriority(), THREAD_PRIORITY_NORMAL);
        {
            // The end of the inner scope must leave the priority normal, because the outer action
            // is still running.
            NormalPriority nestedAction;  // an action an action started
        }
        EXPECT_EQ(threadPriority(), THREAD_PRIORITY_NORMAL);
    }
    EXPECT_EQ(threadPriority(), THREAD_PRIORITY_TIME_CRITICAL);
    ASSERT_TRUE(game->SetGameMode(false));
    {
        // With no game running the scope starts at normal priority, and its end must not raise the
        // thread to time critical.
        NormalPriority normal;
    }
    EXPECT_EQ(threadPriority(), THREAD_PRIORITY_NORMAL);
}

TEST_F(GameControlTest, ResetKeepsTheNamesOnlyWhenTheGameAsks)
{
    // The texts are filled again on each turn because ClearGame empties them. The first property
    // text goes in both cases.
    for (uint8_t keep : {0, 1}) {
        game->gameDirectory = "games";
        game->secondPropertyText = "second";
        game->firstPropertyText = "first";
        gameState.keepNames = keep;
        game->ClearGame();
        EXPECT_EQ(game->gameDirectory, keep ? "games" : "");
        EXPECT_EQ(RecordingWorld::text(game->secondPropertyText), keep ? "second" : "");
        EXPECT_EQ(RecordingWorld::text(game->firstPropertyText), "");
    }
}

class LostSurfaces : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        gameState.width = 320;
        gameState.height = 200;
        ASSERT_TRUE(game->SetGameMode(true));
        // Drawing empties the dirty list, so rectangles found later come from the restore.
        krEngine->Draw();
        // Installed after game mode is entered, so modesSet leaves out the mode set on entry.
        videoModeStandIn.put(gameServices().setVideoMode, countingVideoMode);
        modesSet = 0;
        refusalsLeft = 0;
    }
    // The engine is on the display's screen and will draw all of it.
    void ExpectWholeScreenAhead()
    {
        ASSERT_NE(SDL_GetVideoSurface(), nullptr);
        EXPECT_EQ(krEngine->Screen(), SDL_GetVideoSurface());
        EXPECT_EQ(krEngine->Screen()->w, 320);
        EXPECT_EQ(krEngine->Screen()->h, 200);
        ASSERT_EQ(krEngine->DirtyList()->Count(), 1);
        // The corners are inclusive: 320x200 pixels end at 319 and 199.
        EXPECT_EQ(krEngine->DirtyList()->Rect(0), KrRect(0, 0, 319, 199));
    }
};

TEST_F(LostSurfaces, AreRestoredOnlyWhenTheDisplayReportsThem)
{
    game->RestoreLostSurfaces();
    EXPECT_EQ(modesSet, 0);
    EXPECT_EQ(krEngine->DirtyList()->Count(), 0);

    raiseSurfacesLostFlagForTest();
    // A leftover error that a successful restore has to clear.
    SDL_SetError("stale");
    game->RestoreLostSurfaces();
    EXPECT_EQ(modesSet, 1);
    // The restore has already consumed the flag, so the next call would do nothing.
    EXPECT_FALSE(takeSurfacesLostFlag());
    EXPECT_STREQ(SDL_GetError(), "");
    ExpectWholeScreenAhead();
    krEngine->Draw();
}

TEST_F(LostSurfaces, ARefusedModeRestartsTheVideoLayerAndTriesAgain)
{
    refusalsLeft = 1;
    raiseSurfacesLostFlagForTest();
    game->RestoreLostSurfaces();
    // The first call is refused, the video layer restarts and the second call succeeds, which
    // makes two.
    EXPECT_EQ(modesSet, 2);
    char driver[16] = "";
    // SDL names a driver only while video is initialised, so this also shows that the layer is up
    // again.
    EXPECT_STREQ(SDL_VideoDriverName(driver, sizeof driver), "dummy");
    ExpectWholeScreenAhead();
    krEngine->Draw();
}

using LostSurfacesDeathTest = LostSurfaces;

TEST_F(LostSurfacesDeathTest, NoModeAfterTheRestartExitsAsStartUpDoes)
{
    // The statement runs in a child process, so the exit, the raised flag and the changed counter
    // do not reach this one. Two refusals cover both the first try and the one after the restart.
    EXPECT_EXIT(
        {
            refusalsLeft = 2;
            raiseSurfacesLostFlagForTest();
            game->RestoreLostSurfaces();
        },
        testing::ExitedWithCode(3), "^Couldn't set a [0-9]+x[0-9]+ video mode: ");
}
