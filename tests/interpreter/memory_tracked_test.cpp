// Tracked memory: the item table, serials and rollback, the limit, the
// space's probe.
#include <cstring>
#include <vector>

#include "tests/interpreter/assembler.h"
#include "interpreter/vm/state.h"

namespace {

// Exercises tracked allocation through its public calls and checks the addresses, sizes, totals
// and messages that result. Each block carries a serial, and rollback frees by serial range, so
// tests note the next serial before allocating. The size limit comes into play once a test
// installs the game mode probe; a refused request then raises the error flag and usually still
// yields a tiny block. Totals are compared with values read at the start of a test, because the
// interpreter may already hold blocks of its own.
class TrackedMemoryTest : public VmTest {
protected:
    static bool gameMode() { return true; }
};

TEST_F(TrackedMemoryTest, BlocksAreZeroFilledAndCounted)
{
    uint64_t bytes = interp->memory.totals.bytes;
    ScriptAddress b = trackedAlloc(100, 0);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(lastSize(), 100u);
    EXPECT_EQ(interp->memory.totals.bytes, bytes + 100);
    // Fills the block with a non-zero pattern, so the zero read after the same block is reused
    // proves that it was cleared again.
    std::memset(interp->space.host(b), 0xAB, 100);
    trackedFree(b);
    EXPECT_EQ(interp->memory.totals.bytes, bytes);
    ScriptAddress again = trackedAlloc(100, 0);  // reuses the freed block
    EXPECT_EQ(again, b);
    EXPECT_EQ(at<uint8_t>(again + 99), 0);
    trackedFree(again);
    trackedFree(again);  // a second free is ignored
    EXPECT_EQ(interp->memory.totals.bytes, bytes);
}

TEST_F(TrackedMemoryTest, AMovedBlockKeepsItsSerialSoRollbackStillFreesIt)
{
    // The serial the next allocation will receive, which makes it the lower bound for the rollback
    // below.
    uint32_t first = interp->memory.totals.serial + 1;
    ScriptAddress b = trackedAlloc(16, 0);
    at<uint32_t>(b) = 77;
    // Growing from 16 to 5000 bytes is expected to move the block: the old contents come along,
    // the new tail is zero and the old address is no longer tracked.
    ScriptAddress moved = trackedRealloc(b, 0, 5000);
    ASSERT_NE(moved, b);
    EXPECT_EQ(at<uint32_t>(moved), 77u);
    EXPECT_EQ(at<uint8_t>(moved + 4999), 0);
    EXPECT_FALSE(isTrackedScriptBlock(b));
    ScriptAddress older = trackedAlloc(8, 0);  // newer serial, freed too
    uint32_t live = interp->memory.totals.liveItems;
    // The upper bound is one past the last serial handed out, so the newest block falls within the
    // range as well.
    freeItemsSince(first, interp->memory.totals.serial + 1);
    EXPECT_FALSE(isTrackedScriptBlock(moved));
    EXPECT_FALSE(isTrackedScriptBlock(older));
    EXPECT_EQ(interp->memory.totals.liveItems, live - 2);
}

TEST_F(TrackedMemoryTest, RollbackFreesExactlyTheUnitsBlocksAndKeepsPermanentOnes)
{
    ScriptAddress before = trackedAlloc(8, 0);
    uint32_t first = interp->memory.totals.serial + 1;
    ScriptAddress mine = trackedAlloc(8, 0);
    void* host = trackedAllocHost(24, 0);
    ScriptAddress kept = trackedAlloc(8, 0);
    // This block's serial lies inside the range too; only the permanent mark spares it from the
    // rollback.
    setMemoryMark(interp->space.host(kept), kMarkPermanent);
    freeItemsSince(first, interp->memory.totals.serial + 1);
    EXPECT_TRUE(isTrackedScriptBlock(before));
    EXPECT_FALSE(isTrackedScriptBlock(mine));
    EXPECT_EQ(findMemoryItem(host), -1);
    EXPECT_TRUE(isTrackedScriptBlock(kept));
    trackedFree(before);
    trackedFree(kept);
}

TEST_F(TrackedMemoryTest, TheLimitAppliesInGameModeOnly)
{
    ScriptAddress b = trackedAlloc(200000000, 0);  // no limit outside game mode
    EXPECT_EQ(lastSize(), 200000000u);
    trackedFree(b);
    EXPECT_EQ(messages(), "");

    interpreterSettings().gameModeProbe = gameMode;
    // The figure the message must suggest is what is held now plus the request, so it is taken
    // before the allocation changes the total.
    uint64_t total = interp->memory.totals.bytes + 200000000;
    b = trackedAlloc(200000000, 0);
    ASSERT_NE(b, 0u);
    // A refused request still returns an address, but with only 4 bytes behind it; the size
    // reveals the refusal, not a null address.
    EXPECT_EQ(lastSize(), 4u);
    EXPECT_EQ(interp->messages.errorFlag, 1);
    EXPECT_EQ(messages(),
              "Error line 0: Attempt to access 200000000 bytes.\n    If is correct, set the variable vekMaxGameMem=" +
                  std::to_string(total) + " or more\n    in an action before the allocation\n");
    trackedFree(b);

    // The limit word is script-visible; raising it lets the block through.
    at<uint32_t>(vekMaxGameMemAddress()) = 0x20000000;
    // Both flags are cleared, so that the check after the next allocation sees only what that
    // allocation does.
    interp->messages.errorFlag = interp->messages.errorReportedFlag = 0;
    b = trackedAlloc(200000000, 0);
    EXPECT_EQ(lastSize(), 200000000u);
    EXPECT_EQ(interp->messages.errorFlag, 0);
    trackedFree(b);
}

TEST_F(TrackedMemoryTest, TheLimitCheckDoesNotWrap)
{
    interpreterSettings().gameModeProbe = gameMode;
    // Added in 32 bits, this size would wrap to a small sum: 0xFFFFFFF0 + 0x20 gives 0x10, which
    // would pass any limit.
    ScriptAddress b = trackedAlloc(0xFFFFFFF0u, 0);
    EXPECT_EQ(lastSize(), 4u);
    EXPECT_EQ(interp->messages.errorFlag, 1);
    trackedFree(b);
    interp->messages.errorFlag = interp->messages.errorReportedFlag = 0;
    EXPECT_EQ(trackedAllocHost(0xFFFFFFF0u, 0), nullptr);  // the host's own structures stop instead
}

TEST_F(TrackedMemoryTest, RefusedRequestsBeyondTheCapGetNoBlockAndGrowNothing)
{
    interpreterSettings().gameModeProbe = gameMode;
    // With the limit set to what is already held, each large request that follows is refused.
    setVekMaxGameMem(static_cast<uint32_t>(interp->memory.totals.bytes));
    const uint32_t live = interp->memory.totals.liveItems;
    std::vector<ScriptAddress> refused;
    for (uint32_t k = 0; k < kMaxRefusedBlocks; ++k) {
        refused.push_back(trackedAlloc(1000000, kScriptHeapTag));
        ASSERT_NE(refused.back(), 0u);
        ASSERT_EQ(lastSize(), 4u);
    }
    // Once the allowed number of refused blocks is out, further refusals return 0 with size 0 and
    // leave the item count alone, so a script that retries in a loop cannot fill the table.
    for (int k = 0; k < 1000; ++k) {
        EXPECT_EQ(trackedAlloc(1000000, kScriptHeapTag), 0u);
        EXPECT_EQ(lastSize(), 0u);
    }
    EXPECT_EQ(interp->memory.totals.liveItems, live + kMaxRefusedBlocks);
    EXPECT_EQ(interp->messages.errorFlag, 1);
    // A refused block given back makes room for the next refusal's.
    trackedFree(refused.back());
    refused.pop_back();
    refused.push_back(trackedAlloc(1000000, kScriptHeapTag));
    EXPECT_NE(refused.back(), 0u);
    EXPECT_EQ(lastSize(), 4u);
    for (ScriptAddress b : refused) trackedFree(b);
    EXPECT_EQ(interp->memory.totals.liveItems, live);
    EXPECT_EQ(interp->memory.totals.refusedBlocks, 0u);
}

TEST_F(TrackedMemoryTest, AResizeCountsTheOldBlockAsStillHeld)
{
    interpreterSettings().gameModeProbe = gameMode;
    setVekMaxGameMem(static_cast<uint32_t>(interp->memory.totals.bytes) + 1000);
    // The limit leaves room for 1000 bytes. The resize to 500 would fit on its own, but old and
    // new blocks count together while it runs: 1100 is over.
    ScriptAddress b = trackedAlloc(600, 0);
    EXPECT_EQ(lastSize(), 600u);
    ScriptAddress c = trackedRealloc(b, 0, 500);  // 600 held + 500 asked > limit
    EXPECT_EQ(lastSize(), 4u);
    EXPECT_EQ(interp->messages.errorFlag, 1);
    trackedFree(c);
}

TEST_F(TrackedMemoryTest, OnlyScriptHeapBlocksCountAsScriptHeap)
{
    ScriptAddress heap = trackedAlloc(16, kScriptHeapTag);
    ScriptAddress other = trackedAlloc(16, 0);
    EXPECT_TRUE(isScriptHeapBlock(heap));
    // Only the exact start address counts, not one inside the block.
    EXPECT_FALSE(isScriptHeapBlock(heap + 4));
    EXPECT_FALSE(isScriptHeapBlock(other));
    EXPECT_FALSE(isScriptHeapBlock(vekMaxGameMemAddress()));
    trackedFree(heap);
    EXPECT_FALSE(isScriptHeapBlock(heap));
    trackedFree(other);
}

TEST_F(TrackedMemoryTest, BufferRangeCheck)
{
    // The excess is address + n - end when positive: 105 + 10 - 110 = 5, and 0 + 50 - 10 = 40. A
    // zero address with a non-zero start also changes the message to the one about initialising.
    const struct {
        ScriptAddress address, start, end;
        uint32_t n;
        int64_t excess;
        const char* message;
    } cases[] = {
        {100, 100, 110, 10, 0, ""},
        {105, 100, 110, 10, 5, "Access beyond array\n"},
        {0, 0, 110, 200, 0, ""},       // unbounded: end 0xFFFFFFFF below
        {100, 100, 100, 1000, 0, ""},  // size unknown
        {0, 1, 10, 50, 40, "Invalid value. Please, make sure initialize the variable.\n"},
    };
    for (const auto& c : cases) {
        messages().clear();
        // Only the row with zero address and zero start gets the unbounded end; its own 110 is not
        // used.
        ScriptAddress end = c.address == 0 && c.start == 0 ? kUnboundedEnd : c.end;
        EXPECT_EQ(checkBufferRange(c.address, c.start, end, c.n), c.excess);
        EXPECT_EQ(messages(), c.message);
    }
}

TEST_F(TrackedMemoryTest, TheProbeKnowsTheCommittedSpace)
{
    ScriptAddress b = trackedAlloc(64, 0);
    EXPECT_TRUE(interp->space.isAccessible(b, 64));
    EXPECT_FALSE(interp->space.isAccessible(0, 1));
    EXPECT_FALSE(interp->space.isAccessible(0xFFFFFFFFu, 1));
    // In 32 bits address plus size would come to 0xFFFFFFFE, so the probe must not rely on that
    // sum.
    EXPECT_FALSE(interp->space.isAccessible(0xFFFFFFFFu, 0xFFFFFFFFu));  // no wrap
    EXPECT_TRUE(interp->space.isAccessible(interp->env->globals.addressOf(0), sizeof(StackCell)));
    trackedFree(b);
}

}  // namespace
