/*
 * Works on the list of purgeable blocks directly: which blocks a purge releases, where it stops,
 * and how an owner learns that its block is gone. A release sets the owner's slot to null, so the
 * tests read the outcome from the slots and from purgeableTotal(), which counts each block with
 * its header.
 */
#include "alloc_fixture.h"

#include <cstring>
#include <thread>

using alloctest::AllocTest;

TEST_F(AllocTest, PurgeStopsOnceTwiceTheRequestIsFreed)
{
    for (int i = 0; i < 5; ++i) makeBlock(i, 64);
    EXPECT_EQ(purgeableTotal(), 5u * 64);

    EXPECT_TRUE(purgeMemory(100));  // 64, 128, 192, then 256 >= 200 stops
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slots[i], nullptr) << "block " << i;
    EXPECT_NE(slots[4], nullptr);
    EXPECT_EQ(purgeableTotal(), 64u);
}

TEST_F(AllocTest, PurgeStopsAtTheFirstLockedBlock)
{
    makeBlock(0, 64);
    makeBlock(1, 64, /*locked=*/true);
    makeBlock(2, 64);

    EXPECT_FALSE(purgeMemory(100));  // only the oldest block goes: 64 < 100
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_NE(slots[1], nullptr);
    EXPECT_NE(slots[2], nullptr);

    unlockPurgeableBlock(slots[1]);
    // 64 + 64 = 128 covers the request of 100, hence true, but stays below the stopping point of
    // 200, so both blocks go.
    EXPECT_TRUE(purgeMemory(100));
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
}

TEST_F(AllocTest, ARecordWhoseBlockWasFreedCountsNothing)
{
    makeBlock(0, 64);
    makeBlock(1, 64);
    freePurgeableBlock(slots[0]);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(purgeableTotal(), 128u) << "the record stays until a purge drops it";

    EXPECT_FALSE(purgeMemory(100));  // 0 + 64
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(purgeableTotal(), 0u);
}

TEST_F(AllocTest, RequestsOfSeveralGigabytesReleaseEveryBlock)
{
    makeBlock(0, 64);
    makeBlock(1, 64);
    // The stopping point is twice the request, 6 GiB here, which does not fit in 32 bits.
    EXPECT_FALSE(purgeMemory(size_t(3) << 30));
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
}

TEST_F(AllocTest, LockingAPurgedBlockTellsTheOwner)
{
    makeBlock(0, 64);
    EXPECT_TRUE(lockPurgeableBlock(&slots[0]));
    EXPECT_FALSE(purgeMemory(1));
    unlockPurgeableBlock(slots[0]);
    EXPECT_TRUE(purgeMemory(1));
    // False tells the owner that the contents are lost and have to be made again.
    EXPECT_FALSE(lockPurgeableBlock(&slots[0]));
}

TEST_F(AllocTest, OwnersBytesAreAlignedAndWritable)
{
    void* bytes = makeBlock(0, 16 + 1000, /*locked=*/true);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    std::memset(bytes, 0xAB, 1000);
}

namespace {
std::atomic<int> runtimePurges{0};
}

TEST_F(AllocTest, OnlyTheMainThreadReleasesTheGamesObjects)
{
    runtimePurge.put(coreServices().runtimePurge, [] { ++runtimePurges; });
    runtimePurges = 0;
    makeBlock(0, 64);

    std::thread worker([] { EXPECT_TRUE(purgeMemory(10)); });
    worker.join();
    EXPECT_EQ(runtimePurges, 0);
    EXPECT_EQ(slots[0], nullptr) << "other threads still drop purgeable blocks";

    // The list is empty by now, yet the hook still runs, because SetUp made this thread the main
    // one.
    purgeMemory(10);
    EXPECT_EQ(runtimePurges, 1);
}
