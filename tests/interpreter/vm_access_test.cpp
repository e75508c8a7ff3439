// Checked access through safe pointers, frame blocks and the locals a run
// leaves behind.
#include "tests/interpreter/assembler.h"
#include "interpreter/vm/state.h"

namespace {

class VmAccessTest : public VmTest {};

TEST_F(VmAccessTest, OneBytePastAnArrayEndsTheRunAndWritesNothing)
{
    SafePointer array = block(4);
    at<uint32_t>(array.address + 4) = 0x11111111;  // the byte past the array, in the same class block
    Assembler a;
    // The address is pushed before the value to store. It equals the end of the range, so even a
    // store of one byte is out.
    a.pushPointer({array.address + 4, array.start, array.end}).pushInt(0x55).op(op::STORE_AT_C).op(op::HALT);
    EXPECT_FALSE(run(a));
    EXPECT_EQ(messages(), "WRITE attempted beyond allowed access area\n");
    // The old value shows that the check came before the write and not after it.
    EXPECT_EQ(at<uint32_t>(array.address + 4), 0x11111111u);
    trackedFree(array.address);
}

TEST_F(VmAccessTest, EachAccessRuleHasItsMessage)
{
    // An empty message marks an access that must succeed. The array has 16 bytes: an int at 12
    // ends exactly at 16, one at 13 would end at 17. In the last row a 12-byte pointer is read at
    // 0xFFFFFFFC, where an end computed in 32 bits would wrap round to 8 and look small.
    SafePointer array = block(16);
    const struct {
        int32_t load;
        SafePointer p;
        const char* message;
    } cases[] = {
        {op::LOAD_AT_I, {array.address + 12, array.start, array.end}, ""},
        {op::LOAD_AT_I, {array.address + 13, array.start, array.end}, "READ attempted beyond allowed access area\n"},
        {op::LOAD_AT_D, {array.address - 1, array.start, array.end}, "READ attempted before allowed access area\n"},
        {op::LOAD_AT_C, unboundedPointer(array.address), ""},
        {op::LOAD_AT_C, unboundedPointer(0), "READ error in invalid memory area\n"},
        {op::LOAD_AT_C, unboundedPointer(0xFFFFFFF0u), "READ error in invalid memory area\n"},
        {op::LOAD_AT_P, {0xFFFFFFFCu, 0, kUnboundedEnd}, "READ error in invalid memory area\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Messages pile up over runs, and each row compares the whole text.
        messages().clear();
        Assembler a;
        a.pushPointer(c.p).op(c.load).op(op::HALT);
        EXPECT_EQ(run(a), *c.message == 0);
        EXPECT_EQ(messages(), c.message);
    }
    trackedFree(array.address);
}

TEST_F(VmAccessTest, StoresAndLoadsOfEveryWidth)
{
    SafePointer array = block(32);
    Assembler a;
    // -2 is stored in two bytes and read back below as unsigned, which gives 0xFFFE, or 65534.
    a.pushPointer(array).pushInt(-2).op(op::STORE_AT_S);
    a.pushPointer({array.address + 4, array.start, array.end}).pushDouble(1.5).op(op::STORE_AT_F);
    // A pointer takes three words, here at offsets 8, 12 and 16, so the third value, 3, is checked
    // at 16.
    a.pushPointer({array.address + 8, array.start, array.end}).pushPointer({1, 2, 3}).op(op::STORE_AT_P);
    a.pushPointer(array).op(op::LOAD_AT_US).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 0xFFFE);
    EXPECT_EQ(at<float>(array.address + 4), 1.5f);
    EXPECT_EQ(at<uint32_t>(array.address + 16), 3u);
    trackedFree(array.address);
}

TEST_F(VmAccessTest, AVariableAddressIsBoundedByItsSize)
{
    int32_t cell = allocDataSlot(1);
    Assembler a;
    a.op(op::GROW, 1).addrVar(cell, 4).pushInt(9).op(op::STORE_AT_I).op(op::GROW, -1);
    a.op(op::LOAD_VAR_I, cell).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 9);

    // The same 4-byte variable read as a double needs 8 bytes, so the bound given with its address
    // must stop it.
    Assembler b;
    b.op(op::GROW, 1).addrVar(cell, 4).op(op::LOAD_AT_D).op(op::HALT);
    EXPECT_FALSE(run(b));
    EXPECT_EQ(messages(), "READ attempted beyond allowed access area\n");
}

TEST_F(VmAccessTest, ARunLeavesNeitherLocalsNorFrameBlocks)
{
    // A body that reserves locals and opens a frame block, ended by RETURN
    // at stack index 0 or cut short by a failed access.
    Assembler warmUp;  // the first run makes the stack it keeps
    run(warmUp.op(op::HALT));
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault);
        // Taken anew for each pass, after the warm-up, so that the stack the first run keeps is
        // not mistaken for a leak.
        uint32_t top = interp->env->locals.top;
        uint64_t bytes = interp->memory.totals.bytes;
        uint32_t live = interp->memory.totals.liveItems;
        Assembler a;
        a.op(op::RESERVE_LOCALS, 2).op(op::CONST_I, 100).op(op::ALLOC_VAR, 0, 1);
        // The failed read ends the run before RETURN is reached, so the clean-up cannot depend on
        // that instruction.
        if (fault) a.pushPointer(unboundedPointer(0)).op(op::LOAD_AT_I);
        a.op(op::RETURN);
        EXPECT_EQ(run(a), !fault);
        EXPECT_EQ(interp->env->locals.top, top);
        EXPECT_EQ(interp->memory.totals.bytes, bytes);
        EXPECT_EQ(interp->memory.totals.liveItems, live);
    }
}

TEST_F(VmAccessTest, ARefusedFrameBlockIsAFourByteObject)
{
    interpreterSettings().gameModeProbe = [] { return true; };
    Assembler a;
    a.op(op::RESERVE_LOCALS, 1).op(op::CONST_I, 200000000).op(op::ALLOC_VAR, 0, 1);
    // A one-byte read at offset 4 fails, which shows that the refused block is replaced by an
    // object with bytes 0 to 3 only. The refusal itself does not end the run: the read comes after
    // it.
    a.op(op::LOAD_VAR_P, 0, 1).op(op::ADD_IMM_P, 4).op(op::LOAD_AT_C).op(op::HALT);
    EXPECT_FALSE(run(a));
    // Looks for the two messages separately, because other text may stand around them.
    EXPECT_NE(messages().find("Attempt to access 200000000 bytes."), std::string::npos);
    EXPECT_NE(messages().find("READ attempted beyond allowed access area\n"), std::string::npos);
    EXPECT_EQ(interp->messages.errorFlag, 1);  // so the next unit compiled is rolled back
}

TEST_F(VmAccessTest, FreeVarFreesOnlyTheBlocksItsRunOpened)
{
    SafePointer other = block(16);
    Assembler a;
    // The local holds a pointer that was stored there and not opened by ALLOC_VAR, so FREE_VAR
    // must leave the block alone.
    a.op(op::RESERVE_LOCALS, 1).pushPointer(other).op(op::STORE_VAR_P, 0, 1).op(op::FREE_VAR, 0, 1).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_TRUE(isTrackedScriptBlock(other.address));
    trackedFree(other.address);
}

TEST_F(VmAccessTest, FrameArraysAreBoundedByTheNextOne)
{
    // Local cell 0 holds the frame block; cells 1 and 2 get the two arrays.
    Assembler a;
    // One block of 16 bytes holds both arrays, the first at offset 0 and the second at offset 8.
    a.op(op::RESERVE_LOCALS, 3).op(op::CONST_I, 16).op(op::ALLOC_VAR, 0, 1);
    a.op(op::ADDR_FRAME, 0, 0).op(op::STORE_VAR_P, 1, 1);
    a.op(op::ADDR_FRAME, 0, 8).op(op::STORE_VAR_P, 2, 1);
    // Adding 8 to the first array's pointer lands on the first byte of the second. It is inside
    // the block but past the array's own end, so the read must fail.
    a.op(op::LOAD_VAR_P, 1, 1).op(op::ADD_IMM_P, 8).op(op::LOAD_AT_C).op(op::HALT);
    EXPECT_FALSE(run(a));
    EXPECT_EQ(messages(), "READ attempted beyond allowed access area\n");
}

TEST_F(VmAccessTest, AFrameArrayCellThatHoldsAnotherPointerKeepsItsRange)
{
    // Cell 1 got a frame array, then (its block closed) another variable's
    // pointer; the next frame array leaves that pointer's range alone.
    SafePointer other = block(4);
    Assembler a;
    a.op(op::RESERVE_LOCALS, 3).op(op::CONST_I, 16).op(op::ALLOC_VAR, 0, 1);
    a.op(op::ADDR_FRAME, 0, 0).op(op::STORE_VAR_P, 1, 1);
    a.pushPointer(other).op(op::STORE_VAR_P, 1, 1);
    a.op(op::ADDR_FRAME, 0, 8).op(op::STORE_VAR_P, 2, 1);
    // Reads all 4 bytes of the other block, so its range was not cut short when the second array's
    // address was taken.
    a.op(op::LOAD_VAR_P, 1, 1).op(op::LOAD_AT_I).op(op::HALT);
    EXPECT_TRUE(run(a)) << messages();
    Assembler b;
    b.op(op::RESERVE_LOCALS, 3).op(op::CONST_I, 16).op(op::ALLOC_VAR, 0, 1);
    b.op(op::ADDR_FRAME, 0, 0).op(op::STORE_VAR_P, 1, 1);
    b.pushPointer(other).op(op::STORE_VAR_P, 1, 1);
    b.op(op::ADDR_FRAME, 0, 8).op(op::STORE_VAR_P, 2, 1);
    // The counterpart: offset 4 must still be refused, so the range was not widened to that of the
    // frame block either.
    b.op(op::LOAD_VAR_P, 1, 1).op(op::ADD_IMM_P, 4).op(op::LOAD_AT_C).op(op::HALT);
    EXPECT_FALSE(run(b));
    EXPECT_EQ(messages(), "READ attempted beyond allowed access area\n");
    trackedFree(other.address);
}

TEST_F(VmAccessTest, CopiesAreChecked)
{
    SafePointer from = block(8), to = block(8);
    at<uint64_t>(from.address) = 0x0102030405060708ull;
    Assembler a;
    // The destination is pushed first, then the source.
    a.pushPointer(to).pushPointer(from).op(op::COPY_STRUCT, 8).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(at<uint64_t>(to.address), 0x0102030405060708ull);
    // The copy leaves the destination pointer as its result, with its range intact.
    EXPECT_EQ(interp->vm.resultRegister.p.end, to.address + 8);

    Assembler b;
    // Nine bytes are too many for both blocks, yet just the READ message appears: the source is
    // checked first and the run ends there.
    b.pushPointer(to).pushPointer(from).op(op::COPY_STRUCT, 9).op(op::HALT);
    EXPECT_FALSE(run(b));
    EXPECT_EQ(messages(), "READ attempted beyond allowed access area\n");
    trackedFree(from.address);
    trackedFree(to.address);
}

}  // namespace
