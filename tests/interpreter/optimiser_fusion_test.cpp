// What the optimiser rewrites, and that fused code runs like the groups it
// stands for, on assembled blocks.
#include "interpreter/vm/optimiser.h"
#include "tests/interpreter/assembler.h"

namespace {

using OptimiserFusion = VmTest;

// Assembles small blocks by hand, lets the optimiser rewrite them in place, then runs them and
// checks the result and the messages. A fused instruction takes the first slot of its group and
// the slots it covers stay in the block, so indices and jump targets do not shift. The tests
// therefore look up fused opcodes by their slot in the block as first assembled.
std::vector<int32_t> opcodes(const Assembler& a)
{
    std::vector<int32_t> out;
    for (int32_t k = 0; k < a.block.count; ++k) out.push_back(a.block.code[k].opcode);
    return out;
}

TEST_F(OptimiserFusion, AConstantOperandFusesIntoTheOperator)
{
    Assembler a;
    // 10 + 5, then a pushed 100 that the constant 3 replaces: 15 - 3.
    a.pushInt(10).pushInt(5).op(op::ADD_I).pushInt(100).op(op::CONST_I, 3).op(op::SUB_I).op(op::HALT);
    optimiseCode(&a.block);
    // Ten slots go in and ten come out. The push of 5 and the add fill slots 2 to 4, so the fused
    // add sits in slot 2 with two empty slots behind it.
    EXPECT_EQ(opcodes(a), (std::vector<int32_t>{op::GROW_CONST_I, 0, op::ADD_I_K, 0, 0, op::GROW_CONST_I, 0,
                                                op::SUB_I_KP, 0, op::HALT}));
    EXPECT_EQ(a.block.code[2].operand.i, 5);
    EXPECT_EQ(a.block.code[0].operand.i, 10);
    EXPECT_EQ(a.block.code[0].operand2.i, 1);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 12);
}

TEST_F(OptimiserFusion, FusedDivisionByZeroKeepsTheDividend)
{
    Assembler a;
    a.pushInt(7).pushInt(0).op(op::DIV_I).op(op::HALT);
    optimiseCode(&a.block);
    EXPECT_EQ(a.block.code[2].opcode, op::DIV_I_K);
    EXPECT_TRUE(run(a));
    // The division is skipped and 7 stays as the result; the run still succeeds and only the
    // message tells of the zero.
    EXPECT_EQ(resultInt(), 7);
    EXPECT_EQ(messages(), "Illegal division by zero");
}

TEST_F(OptimiserFusion, AFusedStoreKeepsItsCheckAndLeavesTheConstant)
{
    SafePointer p = block(4);
    Assembler a;
    a.pushPointer(p).pushInt(9).op(op::STORE_AT_I).op(op::HALT);
    optimiseCode(&a.block);
    EXPECT_EQ(a.block.code[2].opcode, op::STORE_AT_I_K);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 9);
    EXPECT_EQ(at<int32_t>(p.address), 9);

    Assembler b;
    // Starts one byte into the block, so a four-byte write would end one byte past it. The fused
    // store must stop the run just as the plain one does.
    b.pushPointer({p.address + 1, p.start, p.end}).pushInt(9).op(op::STORE_AT_I).op(op::HALT);
    optimiseCode(&b.block);
    EXPECT_FALSE(run(b));
    EXPECT_EQ(messages(), "WRITE attempted beyond allowed access area\n");
}

TEST_F(OptimiserFusion, AGroupAJumpLandsInsideIsLeftAlone)
{
    // x + (c ? 1 : 2): the first branch jumps onto the ADD.
    Assembler a;
    a.pushInt(40).pushInt(1);
    int32_t jf = a.here();
    a.op(op::JUMP_IF_FALSE_I, 0).op(op::CONST_I, 1);
    int32_t j = a.here();
    a.op(op::JUMP, 0);
    // The false branch enters at the constant 2, while the true branch jumps past it to the add.
    // Fusing that constant with the add would put the jump's target inside a group.
    a.patch(jf, a.here());
    a.op(op::CONST_I, 2);
    int32_t add = a.here();
    a.op(op::ADD_I).op(op::HALT);
    a.patch(j, add);
    optimiseCode(&a.block);
    EXPECT_EQ(a.block.code[add].opcode, op::ADD_I);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), 41);
    EXPECT_EQ(messages(), "");
}

TEST_F(OptimiserFusion, TheComparisonJumpCountsFromItsSecondSlot)
{
    // for (i = 0; i <= 4; i++) s += i, with i and s in globals.
    int32_t i = allocDataSlot(1), s = allocDataSlot(1), n = allocDataSlot(1);
    Assembler a;
    a.op(op::GROW, 1).op(op::CONST_L, 0).op(op::STORE_VAR_L, i).op(op::STORE_VAR_L, s);
    a.op(op::CONST_L, 4).op(op::STORE_VAR_L, n);
    int32_t head = a.here();
    a.op(op::LOAD_VAR_L, i).op(op::GROW, 1).op(op::LOAD_VAR_L, n).op(op::LE_L);
    int32_t jf = a.here();
    a.op(op::JUMP_IF_FALSE_I, 0);
    a.op(op::LOAD_VAR_L, s).op(op::GROW, 1).op(op::LOAD_VAR_L, i).op(op::ADD_L).op(op::STORE_VAR_L, s);
    a.op(op::LOAD_VAR_L, i).op(op::ADD_IMM_L, 1).op(op::STORE_VAR_L, i);
    int32_t back = a.here();
    a.op(op::JUMP, 0);
    a.patch(back, head);
    a.patch(jf, a.here());
    a.op(op::LOAD_VAR_L, s).op(op::HALT);
    optimiseCode(&a.block);
    // The jump offset was patched for slot jf, the second of the pair. Counted from the first
    // slot, it would land one slot too early.
    EXPECT_EQ(a.block.code[jf - 1].opcode, op::LE_L_JUMP_IF_FALSE);
    EXPECT_TRUE(run(a));
    // 0 + 1 + 2 + 3 + 4 = 10, so the loop also ran for i equal to the limit.
    EXPECT_EQ(resultInt(), 10);
}

TEST_F(OptimiserFusion, ValidationRefusesAGroupCutByTheBlocksEnd)
{
    Assembler a;
    a.pushInt(1).value(op::ADD_I_K, Value{}, 0);
    validateCode(&a.block);
    // The fused add needs the slots after it, but the block ends there. Validation swaps in the
    // marker, so running the block gives a message instead of reading past the end.
    EXPECT_EQ(a.block.code[2].opcode, kUnassignedMarker);
    EXPECT_TRUE(run(a));
    EXPECT_NE(messages().find("Compilation error (682)"), std::string::npos);
}

}  // namespace
