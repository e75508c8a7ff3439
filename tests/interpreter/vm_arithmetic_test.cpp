// Each type family's arithmetic, comparisons and conversions, including the
// results C++ itself leaves undefined.
#include <climits>
#include <cmath>

#include "tests/interpreter/assembler.h"
#include "interpreter/vm/state.h"

namespace {

// One row of the table of two-operand integer instructions. `left` is pushed first and so lies
// under `right`; `expected` is compared as a signed 32-bit value, for the unsigned kinds too.
struct IntCase {
    int32_t opcode;
    int32_t left, right;
    int32_t expected;
    // When true, the row must leave exactly the division message; when false, no message at all,
    // so a stray report fails the row.
    bool divisionMessage;
};

class VmArithmeticTest : public VmTest {};

TEST_F(VmArithmeticTest, IntegerBinaryOperators)
{
    // Rows with equal operands show where signedness counts: -1 < 1 gives 1 for LT_I, but LT_U
    // reads -1 as 4294967295 and gives 0. Likewise -8 shifted right by 1 is -4 as an int, but
    // 0xFFFFFFF8 >> 1 = 0x7FFFFFFC unsigned. INT_MIN / -1 would be 2^31, which does not fit, so
    // the quotient stays INT_MIN and the remainder is 0.
    const IntCase cases[] = {
        {op::ADD_I, 2, 3, 5, false},
        {op::ADD_I, INT_MAX, 1, INT_MIN, false},  // wraps
        {op::SUB_I, INT_MIN, 1, INT_MAX, false},
        {op::MUL_I, 0x10000, 0x10000, 0, false},
        {op::DIV_I, -7, 2, -3, false},
        {op::DIV_I, INT_MIN, -1, INT_MIN, false},
        {op::MOD_I, INT_MIN, -1, 0, false},
        {op::MOD_I, -7, 2, -1, false},
        {op::DIV_I, 7, 0, 7, true},  // the left operand stays
        {op::MOD_I, 7, 0, 7, true},
        {op::DIV_U, -2, 2, 0x7FFFFFFF, false},
        {op::MOD_UL, -1, 10, 5, false},  // 4294967295 % 10
        {op::DIV_LL, INT_MIN, -1, INT_MIN, false},
        {op::LT_I, -1, 1, 1, false},
        {op::LT_U, -1, 1, 0, false},
        {op::GE_UL, -1, 1, 1, false},
        {op::EQ_L, 5, 5, 1, false},
        {op::LOR_I, 0, 0, 0, false},
        {op::LOR_U, 0, 3, 1, false},
        {op::SHL_I, 1, 32, 1, false},  // counts are taken & 31
        {op::SHL_I, 1, 31, INT_MIN, false},
        {op::SHR_I, -8, 1, -4, false},
        {op::SHR_U, -8, 1, 0x7FFFFFFC, false},
        {op::AND_I, 6, 3, 2, false},
        {op::OR_U, 6, 3, 7, false},
        {op::XOR_LL, 6, 3, 5, false},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(std::string(opcodeName(c.opcode)) + " " + std::to_string(c.left) + " " + std::to_string(c.right));
        // The rows share one fixture, so the text left by 7 / 0 would otherwise still be there
        // when the next row compares its messages.
        messages().clear();
        Assembler a;
        a.pushInt(c.left).pushInt(c.right).op(c.opcode).op(op::HALT);
        // A division by zero is reported but does not fail the run: HALT is still reached and
        // hands back the left operand.
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), c.expected);
        EXPECT_EQ(messages(), c.divisionMessage ? "Illegal division by zero" : "");
    }
}

TEST_F(VmArithmeticTest, IntegerUnaryOperatorsAndConversions)
{
    // The conversions to narrow unsigned kinds drop the high bits and fill with zeros: 0x1234
    // becomes 0x34, and -1 becomes 0xFFFF, not -1. The negative of INT_MIN does not fit in 32 bits
    // and wraps back to INT_MIN.
    const struct {
        int32_t opcode, operand, expected;
    } cases[] = {
        {op::NEG_I, INT_MIN, INT_MIN},
        {op::NEG_U, 1, -1},
        {op::COMPL_I, 0, -1},
        {op::NOT_L, 0, 1},
        {op::NOT_UL, 9, 0},
        {op::BOOL_I, -5, 1},
        {op::I2UC, 0x1234, 0x34},
        {op::I2US, -1, 0xFFFF},
        {op::SUB_FROM_256, 1, 255},
        {op::NOP_I1, 77, 77},
        {op::L2LL, 77, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(opcodeName(c.opcode));
        Assembler a;
        a.pushInt(c.operand).op(c.opcode).op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), c.expected);
    }
}

TEST_F(VmArithmeticTest, ImmediateForms)
{
    Assembler a;
    // INT_MAX + 1 wraps to INT_MIN, and taking 2 from that wraps back to 2147483646; a form that
    // clamped at a limit would end elsewhere.
    a.pushInt(INT_MAX).op(op::ADD_IMM_I, 1).op(op::SUB_IMM_U, 2).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(resultInt(), INT_MAX - 1);
}

TEST_F(VmArithmeticTest, DoubleFamily)
{
    const struct {
        int32_t opcode;
        double left, right, expected;
    } cases[] = {
        {op::ADD_D, 1.5, 2.25, 3.75}, {op::SUB_D, 1.0, 3.0, -2.0}, {op::MUL_D, 1.5, 4.0, 6.0},
        {op::DIV_D, 1.0, 4.0, 0.25},  {op::DIV_D, 7.0, 0.0, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(opcodeName(c.opcode));
        Assembler a;
        a.pushDouble(c.left).pushDouble(c.right).op(c.opcode).op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_DOUBLE_EQ(resultDouble(), c.expected);
    }
    const struct {
        int32_t opcode;
        double left, right;
        int32_t expected;
    } tests[] = {
        {op::LT_D, 1.0, 2.0, 1},  {op::GE_D, 1.0, 2.0, 0},   {op::EQ_D, 0.5, 0.5, 1},
        {op::LOR_D, 0.0, 0.0, 0}, {op::LOR_D, 0.0, -0.5, 1},
    };
    for (const auto& c : tests) {
        SCOPED_TRACE(opcodeName(c.opcode));
        Assembler a;
        a.pushDouble(c.left).pushDouble(c.right).op(c.opcode).op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), c.expected);
    }
}

TEST_F(VmArithmeticTest, DoubleToIntegerIsDefinedForEveryInput)
{
    // 2147483647.0 is the last whole value that fits. 2147483648.0, -3e10, NaN and infinity give
    // INT_MIN, the same result as a true -2147483648.0.
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        {2.9, 2},         {-2.9, -2},     {2147483647.0, INT_MAX}, {-2147483648.0, INT_MIN}, {2147483648.0, INT_MIN},
        {-3e10, INT_MIN}, {NAN, INT_MIN}, {INFINITY, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Assembler a;
        a.pushDouble(c.in).op(op::D2I).op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_EQ(resultInt(), c.out);
    }
}

// D2L serves long and unsigned long targets: the value is truncated in 64
// bits and keeps its low word, so an unsigned long gets values from 2^31 up.
TEST_F(VmArithmeticTest, DoubleToLongKeepsTheLowWordOfTheTruncation)
{
    // 3e9 does not fit an int but keeps 3000000000 as its low word, and 2^32 leaves 0. For NaN,
    // and where even 64 bits are too few, as for -3e19, the result is 0x80000000, which is not the
    // low word of the least 64-bit value (that would be 0).
    const struct {
        double in;
        uint32_t out;
    } cases[] = {
        {2.9, 2u},          {-2.9, 0xFFFFFFFEu},        {2147483648.0, 0x80000000u},  {3e9, 3000000000u},
        {4294967296.0, 0u}, {4294967295.9, 0xFFFFFFFFu}, {-2147483648.0, 0x80000000u}, {NAN, 0x80000000u},
        {-3e19, 0x80000000u}, {INFINITY, 0x80000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Assembler a;
        a.pushDouble(c.in).op(op::D2L).op(op::HALT);
        EXPECT_TRUE(run(a));
        EXPECT_EQ(uint32_t(resultInt()), c.out);
    }
}

TEST_F(VmArithmeticTest, ConversionsToDoubleAndFloat)
{
    Assembler a;
    a.pushInt(-1).op(op::U2D).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_DOUBLE_EQ(resultDouble(), 4294967295.0);

    Assembler b;
    b.pushInt(-3).op(op::I2D).op(op::ADD_IMM_D, 1).op(op::HALT);
    EXPECT_TRUE(run(b));
    EXPECT_DOUBLE_EQ(resultDouble(), -2.0);

    Assembler c;
    c.pushDouble(0.1).op(op::D2F).op(op::HALT);
    EXPECT_TRUE(run(c));
    EXPECT_FLOAT_EQ(interp->vm.resultRegister.f, 0.1f);
}

TEST_F(VmArithmeticTest, IntegerMadePointerIsUnbounded)
{
    // Whatever the cell held before, the pointer is {v, 0, 0xFFFFFFFF}.
    Assembler a;
    // The cell first holds the pointer {1, 2, 3}, so that bounds left over from it would show as 2
    // and 3 if I2P set the address alone.
    a.pushPointer({1, 2, 3}).op(op::CONST_I, 4096).op(op::I2P).op(op::HALT);
    EXPECT_TRUE(run(a));
    EXPECT_EQ(interp->vm.resultRegister.p.address, 4096u);
    EXPECT_EQ(interp->vm.resultRegister.p.start, 0u);
    EXPECT_EQ(interp->vm.resultRegister.p.end, kUnboundedEnd);
}

}  // namespace
