/*
 * Drives the allocation functions into failure and checks the outcomes: purge and retry while
 * purgeable blocks exist, a null result during shutdown, and otherwise a report on stderr and exit
 * code 5. Tests that recover may keep blocks in the fixture's slots for a purge to drop. Tests
 * that exit run in a child process through EXPECT_EXIT, so the failing allocator they install does
 * not reach later tests.
 */
#include "alloc_fixture.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstring>
#include <thread>

using alloctest::AllocTest;
using alloctest::FailNextAllocations;

namespace {
const char* const outOfMemoryReport = "Error: Not Enough Memory to execute the game";
}

TEST_F(AllocTest, AFailedAllocationPurgesAndRetriesSilently)
{
    // One block is enough: a purge for 100 bytes stops at 200 released, and 256 is past that.
    makeBlock(0, 256);
    testing::internal::CaptureStderr();
    void* block;
    {
        FailNextAllocations fail(1);
        block = safeMalloc(100);
    }
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(slots[0], nullptr) << "the purge released the block";
    safeFree(block);
}

TEST_F(AllocTest, EveryAllocationFunctionRetries)
{
    for (int i = 0; i < 3; ++i) makeBlock(i, 256);
    // The fake replaces just the three allocating functions, so blocks can still be freed while it
    // is installed.
    FailNextAllocations fail(3);
    void* a = safeCalloc(10, 10);
    void* b = safeRealloc(50, nullptr);
    auto* c = new int[4];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<char*>(a)[99], 0);
    EXPECT_NE(b, nullptr);
    safeFree(a);
    safeFree(b);
    delete[] c;
}

TEST_F(AllocTest, WhileShuttingDownAFailureIsReturned)
{
    shuttingDownFlag = 1;
    testing::internal::CaptureStderr();
    {
        // With one failure a second attempt would succeed, so the null result shows that no retry
        // took place.
        FailNextAllocations fail(1);
        EXPECT_EQ(safeMalloc(100), nullptr);
    }
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
}

TEST_F(AllocTest, ReallocToZeroFrees)
{
    void* block = safeMalloc(10);
    // Null is the normal result here, and the block must not be used or freed afterwards.
    EXPECT_EQ(safeRealloc(0, block), nullptr);
}

TEST_F(AllocTest, OverAlignedNewIsAligned)
{
    struct alignas(64) Wide {
        char bytes[64];
    };
    auto* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete wide;
}

using AllocDeathTest = AllocTest;

TEST_F(AllocDeathTest, NothingToFreeExitsWithCodeFive)
{
    EXPECT_EXIT(
        {
            FailNextAllocations fail(INT_MAX);
            safeMalloc(100);
        },
        testing::ExitedWithCode(5), outOfMemoryReport);
}

TEST_F(AllocDeathTest, AnOverflowingCallocTakesTheSamePath)
{
    // The product wraps: (2^63 - 1) * 4 leaves 2^64 - 4 in 64 bits. No failing allocator is
    // installed, so the size alone has to lead to the exit.
    EXPECT_EXIT(safeCalloc(SIZE_MAX / 2, 4), testing::ExitedWithCode(5), outOfMemoryReport);
}

TEST_F(AllocDeathTest, OutOfMemoryOnAnotherThreadExits)
{
    EXPECT_EXIT(
        {
            std::thread worker([] {
                // Set inside the worker, because constructing std::thread allocates too and could
                // fail on the main thread first.
                alloctest::failuresLeft = INT_MAX;
                setRawAllocator(alloctest::failingAllocator());
                safeMalloc(100);
            });
            worker.join();
        },
        testing::ExitedWithCode(5), outOfMemoryReport);
}

namespace {
void allocateInMixer(void*, Uint8*, int)
{
    alloctest::failuresLeft = INT_MAX;
    setRawAllocator(alloctest::failingAllocator());
    safeMalloc(100);
}
}  // namespace

// Run on SDL's audio thread, the exit reports and ends the process without
// closing the audio device under the callback that is running.
TEST_F(AllocDeathTest, OutOfMemoryOnTheAudioThreadExitsWithoutHanging)
{
    EXPECT_EXIT(
        {
            if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512) < 0) std::_Exit(77);
            Mix_SetPostMix(allocateInMixer, nullptr);
            for (;;) SDL_Delay(10);
        },
        testing::ExitedWithCode(5), outOfMemoryReport);
}

namespace {
// mainFailing holds the callback back until the failing allocator is installed; inCallback holds
// the main thread back until a callback is running, so the two failures overlap.
std::atomic<bool> mainFailing{false};
std::atomic<bool> inCallback{false};
void failWhileTheMainThreadCloses(void*, Uint8*, int)
{
    if (!mainFailing) return;
    inCallback = true;
    SDL_Delay(100);  // the main thread now waits for this callback to end
    safeMalloc(100);
}
}  // namespace

// The main thread fails first and closes the audio device, which waits for
// the running mixer callback; that callback then fails too. The process
// still ends with one report and code 5.
TEST_F(AllocDeathTest, OutOfMemoryOnTheMainAndTheAudioThreadAtOnceExits)
{
    // The anchors make the pattern cover the whole of stderr, so a second report would fail the
    // test.
    EXPECT_EXIT(
        {
            if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512) < 0) std::_Exit(77);
            Mix_SetPostMix(failWhileTheMainThreadCloses, nullptr);
            alloctest::failuresLeft = INT_MAX;
            setRawAllocator(alloctest::failingAllocator());
            mainFailing = true;
            while (!inCallback) SDL_Delay(1);
            safeMalloc(100);
        },
        testing::ExitedWithCode(5), "^Error: Not Enough Memory to execute the game\n$");
}
