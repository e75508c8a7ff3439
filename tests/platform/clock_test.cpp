// The pausable game clock, on a clock the test moves by hand, and the
// audio device that pauses with it.
#include "platform/clock.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

Uint32 rawNow = 0;
Uint32 fakeRaw()
{
    return rawNow;
}

class GameClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        rawNow = 1000;
        setRawClock(fakeRaw);
    }
    void TearDown() override
    {
        resumeGameClock();
        setRawClock(nullptr);
    }
};

}  // namespace

TEST_F(GameClock, StandsStillWhilePaused)
{
    Uint32 start = vekGetTicks();
    pauseGameClock();
    rawNow += 5000;
    EXPECT_EQ(vekGetTicks(), start);
    resumeGameClock();
    EXPECT_EQ(vekGetTicks(), start);
    rawNow += 250;
    EXPECT_EQ(vekGetTicks(), start + 250);  // 5000 behind the raw clock
}

TEST_F(GameClock, PauseAndResumeNestOneLevel)
{
    Uint32 start = vekGetTicks();
    pauseGameClock();
    rawNow += 1000;
    pauseGameClock();  // does not move the pause time
    rawNow += 1000;
    resumeGameClock();
    resumeGameClock();  // running already: nothing
    EXPECT_EQ(vekGetTicks(), start);
    rawNow += 10;
    EXPECT_EQ(vekGetTicks(), start + 10);
}

TEST_F(GameClock, RunsOnAcrossTheRawClockWrapping)
{
    rawNow = 0xFFFFFF00u;
    Uint32 start = vekGetTicks();
    pauseGameClock();
    rawNow += 0x200;  // wraps while paused
    resumeGameClock();
    rawNow += 5;
    EXPECT_EQ(Uint32(vekGetTicks() - start), 5u);
}

namespace {

void silence(void*, Uint8* stream, int len)
{
    SDL_memset(stream, 0, len);
}

}  // namespace

TEST_F(GameClock, PausesTheAudioDevice)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // headless unless told otherwise
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = silence;
    ASSERT_EQ(SDL_OpenAudio(&want, nullptr), 0) << SDL_GetError();
    SDL_PauseAudio(0);
    pauseGameClock();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    resumeGameClock();
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    SDL_CloseAudio();
    SDL_Quit();
}
