// The instruction set, defined once. Every other table (names, families,
// operand kinds, the dispatch labels) is derived from VEK_OPCODES.
//
// X(number, name, family, operand)
//   family:  the type family the instruction works on
//   operand: what the first operand holds
//     None, Jump (offset from this instruction), Cell (data-area cell, ext
//     selects the area), Int, Double, Pointer (three address words), Value
//     (a whole Value), Table (case table), Tag (a type word)
#pragma once

#include <cstdint>

enum class OpFamily : uint8_t {
    Control,
    Variable,
    Double,
    Int,
    Unsigned,
    Long,
    UnsignedLong,
    LongLong,
    Pointer,
    Memory
};
enum class OpOperand : uint8_t { None, Jump, Cell, Int, Double, Pointer, Value, Table, Tag, Frame };

// Offsets 0..16 of an integer family.
#define VEK_INT_FAMILY_HEAD(X, b, S, F)                                                                                \
    X(b + 0, ADD_IMM_##S, F, Int)                                                                                      \
    X(b + 1, SUB_IMM_##S, F, Int)                                                                                      \
    X(b + 2, CONST_##S, F, Int)                                                                                        \
    X(b + 3, LOAD_AT_##S, F, None)                                                                                     \
    X(b + 4, STORE_AT_##S, F, None)                                                                                    \
    X(b + 5, NEG_##S, F, None)                                                                                         \
    X(b + 6, ADD_##S, F, None)                                                                                         \
    X(b + 7, SUB_##S, F, None)                                                                                         \
    X(b + 8, DIV_##S, F, None)                                                                                         \
    X(b + 9, MUL_##S, F, None)                                                                                         \
    X(b + 10, LT_##S, F, None)                                                                                         \
    X(b + 11, LE_##S, F, None)                                                                                         \
    X(b + 12, EQ_##S, F, None)                                                                                         \
    X(b + 13, NE_##S, F, None)                                                                                         \
    X(b + 14, GT_##S, F, None)                                                                                         \
    X(b + 15, GE_##S, F, None)                                                                                         \
    X(b + 16, LOR_##S, F, None)
// NOT .. COMPL, starting at b.
#define VEK_INT_FAMILY_TAIL(X, b, S, F)                                                                                \
    X(b + 0, NOT_##S, F, None)                                                                                         \
    X(b + 1, AND_##S, F, None)                                                                                         \
    X(b + 2, OR_##S, F, None)                                                                                          \
    X(b + 3, XOR_##S, F, None)                                                                                         \
    X(b + 4, MOD_##S, F, None)                                                                                         \
    X(b + 5, SHL_##S, F, None)                                                                                         \
    X(b + 6, SHR_##S, F, None)                                                                                         \
    X(b + 7, COMPL_##S, F, None)
#define VEK_SIGNED_FAMILY(X, b, S, F)                                                                                  \
    VEK_INT_FAMILY_HEAD(X, b, S, F) X(b + 17, BOOL_##S, F, None) VEK_INT_FAMILY_TAIL(X, b + 18, S, F)
#define VEK_UNSIGNED_FAMILY(X, b, S, F) VEK_INT_FAMILY_HEAD(X, b, S, F) VEK_INT_FAMILY_TAIL(X, b + 17, S, F)

#define VEK_OPCODES(X)                                                                                                 \
    /* control */                                                                                                      \
    X(400, HALT, Control, Tag)                                                                                         \
    X(401, GROW, Control, Int)                                                                                         \
    X(402, SETJMP, Control, None)                                                                                      \
    X(403, LONGJMP, Control, None)                                                                                     \
    X(404, SWITCH, Control, Table)                                                                                     \
    X(405, JUMP, Control, Jump)                                                                                        \
    X(406, JUMP_IF_FALSE_I, Control, Jump)                                                                             \
    X(407, JUMP_IF_FALSE_L, Control, Jump)                                                                             \
    X(408, JUMP_IF_FALSE_D, Control, Jump)                                                                             \
    X(409, JUMP_IF_FALSE_P, Control, Jump)                                                                             \
    X(410, JUMP_IF_ZERO, Control, Jump)                                                                                \
    X(411, JUMP_IF_TRUE_I, Control, Jump)                                                                              \
    X(412, JUMP_IF_TRUE_L, Control, Jump)                                                                              \
    X(413, JUMP_IF_TRUE_D, Control, Jump)                                                                              \
    X(414, JUMP_IF_TRUE_P, Control, Jump)                                                                              \
    X(415, JUMP_IF_NONZERO, Control, Jump)                                                                             \
    X(416, DUP, Control, Int)                                                                                          \
    X(418, ADDR_VAR, Control, Cell)                                                                                    \
    X(419, INDEX, Control, Int)                                                                                        \
    /* variables */                                                                                                    \
    X(420, LOAD_VAR_C, Variable, Cell)                                                                                 \
    X(421, LOAD_VAR_UC, Variable, Cell)                                                                                \
    X(422, LOAD_VAR_S, Variable, Cell)                                                                                 \
    X(423, LOAD_VAR_US, Variable, Cell)                                                                                \
    X(424, LOAD_VAR_I, Variable, Cell)                                                                                 \
    X(425, LOAD_VAR_U, Variable, Cell)                                                                                 \
    X(426, LOAD_VAR_L, Variable, Cell)                                                                                 \
    X(427, LOAD_VAR_UL, Variable, Cell)                                                                                \
    X(428, LOAD_VAR_LL, Variable, Cell)                                                                                \
    X(429, LOAD_VAR_P, Variable, Cell)                                                                                 \
    X(430, LOAD_VAR_UP, Variable, Cell)                                                                                \
    X(431, LOAD_VAR_F, Variable, Cell)                                                                                 \
    X(432, LOAD_VAR_D, Variable, Cell)                                                                                 \
    X(433, STORE_VAR_C, Variable, Cell)                                                                                \
    X(434, STORE_VAR_S, Variable, Cell)                                                                                \
    X(435, STORE_VAR_I, Variable, Cell)                                                                                \
    X(436, STORE_VAR_U, Variable, Cell)                                                                                \
    X(437, STORE_VAR_L, Variable, Cell)                                                                                \
    X(438, STORE_VAR_UL, Variable, Cell)                                                                               \
    X(439, STORE_VAR_LL, Variable, Cell)                                                                               \
    X(440, STORE_VAR_UP, Variable, Cell)                                                                               \
    X(441, STORE_VAR_P, Variable, Cell)                                                                                \
    X(442, STORE_VAR_F, Variable, Cell)                                                                                \
    X(443, STORE_VAR_D, Variable, Cell)                                                                                \
    X(444, PUSH_ARG, Variable, None)                                                                                   \
    /* double */                                                                                                       \
    X(445, ADD_IMM_D, Double, Int)                                                                                     \
    X(446, SUB_IMM_D, Double, Int)                                                                                     \
    X(447, CONST_D, Double, Double)                                                                                    \
    X(448, LOAD_AT_D, Double, None)                                                                                    \
    X(449, STORE_AT_D, Double, None)                                                                                   \
    X(450, NEG_D, Double, None)                                                                                        \
    X(451, ADD_D, Double, None)                                                                                        \
    X(452, SUB_D, Double, None)                                                                                        \
    X(453, DIV_D, Double, None)                                                                                        \
    X(454, MUL_D, Double, None)                                                                                        \
    X(455, LT_D, Double, None)                                                                                         \
    X(456, LE_D, Double, None)                                                                                         \
    X(457, EQ_D, Double, None)                                                                                         \
    X(458, NE_D, Double, None)                                                                                         \
    X(459, GT_D, Double, None)                                                                                         \
    X(460, GE_D, Double, None)                                                                                         \
    X(461, LOR_D, Double, None)                                                                                        \
    X(462, BOOL_D, Double, None)                                                                                       \
    X(463, NOT_D, Double, None)                                                                                        \
    X(465, D2I, Double, None)                                                                                          \
    X(466, D2L, Double, None)                                                                                          \
    X(467, D2LL, Double, None)                                                                                         \
    X(468, D2F, Double, None)                                                                                          \
    /* integer families and their conversions */                                                                       \
    VEK_SIGNED_FAMILY(X, 469, I, Int)                                                                                  \
    X(495, I2UC, Int, None)                                                                                            \
    X(496, I2US, Int, None)                                                                                            \
    X(497, I2P, Int, None)                                                                                             \
    X(498, I2D, Int, None)                                                                                             \
    X(499, NOP_I1, Int, None)                                                                                          \
    X(500, NOP_I2, Int, None)                                                                                          \
    VEK_UNSIGNED_FAMILY(X, 501, U, Unsigned)                                                                           \
    X(527, U2P, Unsigned, None)                                                                                        \
    X(528, U2D, Unsigned, None)                                                                                        \
    X(529, NOP_U1, Unsigned, None)                                                                                     \
    X(530, NOP_U2, Unsigned, None)                                                                                     \
    VEK_SIGNED_FAMILY(X, 531, L, Long)                                                                                 \
    X(558, NOP_L1, Long, None)                                                                                         \
    X(559, L2P, Long, None)                                                                                            \
    X(560, L2D, Long, None)                                                                                            \
    X(561, L2LL, Long, None)                                                                                           \
    VEK_UNSIGNED_FAMILY(X, 562, UL, UnsignedLong)                                                                      \
    X(588, NOP_UL1, UnsignedLong, None)                                                                                \
    X(589, UL2P, UnsignedLong, None)                                                                                   \
    X(590, UL2D, UnsignedLong, None)                                                                                   \
    X(591, UL2LL, UnsignedLong, None)                                                                                  \
    VEK_SIGNED_FAMILY(X, 592, LL, LongLong)                                                                            \
    X(619, NOP_LL1, LongLong, None)                                                                                    \
    X(620, NOP_LL2, LongLong, None)                                                                                    \
    X(621, LL2P, LongLong, None)                                                                                       \
    X(622, LL2D, LongLong, None)                                                                                       \
    X(623, LOAD_AT_P, Pointer, None)                                                                                   \
    X(624, STORE_AT_P, Pointer, None)                                                                                  \
    /* pointer */                                                                                                      \
    X(625, ADD_IMM_P, Pointer, Int)                                                                                    \
    X(626, SUB_IMM_P, Pointer, Int)                                                                                    \
    X(627, CONST_P, Pointer, Pointer)                                                                                  \
    X(628, ADD_P, Pointer, None)                                                                                       \
    X(629, ADD_P2, Pointer, None)                                                                                      \
    X(630, SUB_P, Pointer, None)                                                                                       \
    X(631, SUB_P2, Pointer, None)                                                                                      \
    X(633, LT_P, Pointer, None)                                                                                        \
    X(634, LE_P, Pointer, None)                                                                                        \
    X(635, EQ_P, Pointer, None)                                                                                        \
    X(636, NE_P, Pointer, None)                                                                                        \
    X(637, GT_P, Pointer, None)                                                                                        \
    X(638, GE_P, Pointer, None)                                                                                        \
    X(639, LOR_P, Pointer, None)                                                                                       \
    X(640, BOOL_P, Pointer, None)                                                                                      \
    X(641, NOT_P, Pointer, None)                                                                                       \
    X(642, NOP_P1, Pointer, None)                                                                                      \
    X(643, NOP_P2, Pointer, None)                                                                                      \
    X(644, LOAD_AT_UC, Pointer, None)                                                                                  \
    X(645, LOAD_AT_C, Pointer, None)                                                                                   \
    X(646, STORE_AT_C, Pointer, None)                                                                                  \
    X(647, SUB_FROM_256, Pointer, None)                                                                                \
    /* memory, calls and frames */                                                                                     \
    X(651, LOAD_AT_US, Memory, None)                                                                                   \
    X(652, LOAD_AT_S, Memory, None)                                                                                    \
    X(653, STORE_AT_S, Memory, None)                                                                                   \
    X(654, LOAD_AT_F, Memory, None)                                                                                    \
    X(655, STORE_AT_F, Memory, None)                                                                                   \
    X(656, SET_ARG_TYPE, Memory, Tag)                                                                                  \
    X(657, CONST_V, Memory, Value)                                                                                     \
    X(658, ALLOC_VAR, Memory, Cell)                                                                                    \
    X(659, FREE_VAR, Memory, Cell)                                                                                     \
    X(661, COPY_CONST, Memory, Pointer)                                                                                \
    X(662, COPY_STRUCT, Memory, Int)                                                                                   \
    X(663, DROP_LOCALS, Memory, Int)                                                                                   \
    X(664, RESERVE_LOCALS, Memory, Int)                                                                                \
    X(666, HOST_CALL, Memory, None)                                                                                    \
    X(667, CALL, Memory, None)                                                                                         \
    X(669, RETURN, Memory, None)                                                                                       \
    X(670, NOP_M1, Memory, None)                                                                                       \
    X(671, ADDR_FRAME, Memory, Frame)                                                                                  \
    X(672, LOAD_AT_UP, Memory, None)                                                                                   \
    X(673, STORE_AT_UP, Memory, None)                                                                                  \
    /* fused pairs; the jump of 677 counts from its second slot */                                                     \
    X(674, LOAD_VAR_UP_GROW, Variable, Cell)                                                                           \
    X(675, GROW_CONST_L, Control, Int)                                                                                 \
    X(676, LOAD_VAR_UP_LOAD_AT_L, Variable, Cell)                                                                      \
    X(677, LE_L_JUMP_IF_FALSE, Control, Jump)                                                                          \
    X(678, GROW_CONST_I, Control, Int)                                                                                 \
    X(679, LOAD_AT_D_PUSH_ARG, Memory, None)                                                                           \
    X(680, LOAD_VAR_I_GROW, Variable, Cell)                                                                            \
    /* operators with a constant right operand */                                                                      \
    VEK_FUSABLE(VEK_FUSED_ROWS, X)

// The operators the optimiser fuses with a constant push, with the number
// of their triple form (GROW, constant, operator); the pair form (constant,
// operator) is that number + kPairFormShift.
// F(X, number, operator, family) for each; X is handed through.
#define VEK_FUSABLE_5(F, X, b, OP)                                                                                     \
    F(X, b + 0, OP##_I, Int)                                                                                           \
    F(X, b + 1, OP##_U, Unsigned)                                                                                      \
    F(X, b + 2, OP##_L, Long)                                                                                          \
    F(X, b + 3, OP##_UL, UnsignedLong)                                                                                 \
    F(X, b + 4, OP##_LL, LongLong)
#define VEK_FUSABLE_6(F, X, b, OP) VEK_FUSABLE_5(F, X, b, OP) F(X, b + 5, OP##_D, Double)
#define VEK_FUSABLE_7(F, X, b, OP) VEK_FUSABLE_6(F, X, b, OP) F(X, b + 6, OP##_P, Pointer)
#define VEK_FUSABLE(F, X)                                                                                              \
    VEK_FUSABLE_6(F, X, 682, ADD)                                                                                      \
    VEK_FUSABLE_6(F, X, 688, SUB)                                                                                      \
    VEK_FUSABLE_6(F, X, 694, DIV)                                                                                      \
    VEK_FUSABLE_6(F, X, 700, MUL)                                                                                      \
    VEK_FUSABLE_5(F, X, 706, MOD)                                                                                      \
    VEK_FUSABLE_5(F, X, 711, SHL)                                                                                      \
    VEK_FUSABLE_5(F, X, 716, SHR)                                                                                      \
    VEK_FUSABLE_7(F, X, 721, LT)                                                                                       \
    VEK_FUSABLE_7(F, X, 728, LE)                                                                                       \
    VEK_FUSABLE_7(F, X, 735, EQ)                                                                                       \
    VEK_FUSABLE_7(F, X, 742, NE) VEK_FUSABLE_7(F, X, 749, GT) VEK_FUSABLE_7(F, X, 756, GE)                             \
        VEK_FUSABLE_7(F, X, 763, LOR) VEK_FUSABLE_5(F, X, 770, OR) VEK_FUSABLE_5(F, X, 775, XOR)                       \
            VEK_FUSABLE_5(F, X, 780, AND) F(X, 785, STORE_AT_F, Memory) F(X, 786, STORE_AT_S, Memory)                  \
                F(X, 787, STORE_AT_C, Pointer) F(X, 788, STORE_AT_I, Int) F(X, 789, STORE_AT_U, Unsigned)              \
                    F(X, 790, STORE_AT_L, Long) F(X, 791, STORE_AT_UL, UnsignedLong) F(X, 792, STORE_AT_LL, LongLong)  \
                        F(X, 793, STORE_AT_D, Double) F(X, 794, STORE_AT_P, Pointer) F(X, 795, STORE_AT_UP, Memory)    \
                            F(X, 796, ADD_P, Pointer) F(X, 797, ADD_P2, Pointer) F(X, 798, SUB_P, Pointer)             \
                                F(X, 799, SUB_P2, Pointer)
constexpr int32_t kPairFormShift = 118;
// The two rows of a fusable operator: NAME_K and NAME_KP, whose operand
// is the constant.
#define VEK_FUSED_ROWS(X, n, base, family) X(n, base##_K, family, Value) X(n + 118, base##_KP, family, Value)

// The machine's own combined instructions. They are never emitted or
// stored: validateCode gives the first slot of a run of instructions one of
// these as its dispatch number and leaves every opcode as it is. Each does
// what its run does and goes on after it; when any check of the run would
// fail it runs its first slot as itself, so faults, messages and stack
// growth come from the plain instructions. A "word" load or store is one of
// the 32-bit kinds (I, U, L, UL, LL; UP for stores).
//   VAR_<cmp>_K_IF_<TRUE|FALSE>_<I|D>: word (or double) load, <cmp>_K of
//       the signed integer kinds (or double), JUMP_IF_<TRUE|FALSE>_I
//   VAR_STEP_ADD / _SUB: word load, ADD_IMM / SUB_IMM, word store
//   VARS_ADD / VARS_SUB: word load and GROW 1 (or LOAD_VAR_I_GROW 1), word
//       load, ADD / SUB of an integer kind
//   VAR_ADD_K / VAR_SUB_K: word load, ADD_K / SUB_K of an integer kind
//   VAR_ADD_K_D / _SUB_K_D / _MUL_K_D: LOAD_VAR_D, ADD_D_K / SUB_D_K / MUL_D_K
//   INDEX_CONST_P: CONST_P, GROW 1, word load, ADD_P or ADD_P2; with
//       _LOAD_C / _LOAD_UC / _STORE_C_K the byte access that follows too,
//       with _LOAD_C_IF_FALSE / _LOAD_UC_IF_FALSE the load and a
//       JUMP_IF_FALSE_I
//   STORE_<cmp>_K_IF_TRUE: word store, word load of the same variable,
//       then VAR_<cmp>_K_IF_TRUE_I's run (the test at the end of a loop)
//   STEP_ADD_<cmp>_K_IF_TRUE / STEP_SUB_...: VAR_STEP_ADD / _SUB's run
//       on one variable, then STORE_<cmp>_K_IF_TRUE's run without its store
//   VARS_ADD_<cmp>_K_IF_TRUE / VARS_SUB_...: VARS_ADD / _SUB's run, then
//       STORE_<cmp>_K_IF_TRUE's run on the first variable (a loop stepped
//       by a variable)
//   FILL_<STEP|VARS>_<ADD|SUB>_<cmp>_K_IF_TRUE: INDEX_CONST_P_STORE_C_K's
//       run indexed by a loop variable, then that variable's step and test
//       as above (a byte array filled with a constant)
//   VAR_RETURN: word load, RETURN
//   CALLEE_ROOM: CONST_P, GROW 1, RESERVE_LOCALS with ext 1 (a callee
//       pushed and room made for its arguments); GROW_CALLEE_ROOM: GROW 1
//       before it (a call as a right operand), then the slot after the
//       GROW as that slot chooses
//   ARG_CALL: PUSH_ARG, CONST_I, CALL or HOST_CALL (the last argument,
//       the count and the call)
//   SKIP_STEP_ADD_<cmp>_K_IF_TRUE / SKIP_STEP_SUB_...: the run of
//       INDEX_CONST_P_LOAD_C_IF_FALSE (or _UC_) whose jump goes to a
//       STEP_ADD / STEP_SUB run of its index variable that jumps back to
//       it (a byte array scanned for a set byte); its width is the
//       first run's, and it goes on after either run
//   CALL_VAR_ADD_K / CALL_VAR_SUB_K: CALLEE_ROOM's run with room for at
//       least one argument, VAR_ADD_K's (or VAR_SUB_K's) run, and
//       ARG_CALL's run with CALL and a count of one: a call of one
//       interpreted function whose one argument, not a float, is a
//       variable moved by a constant
//   GROW_CALL_VAR_ADD_K / GROW_CALL_VAR_SUB_K: GROW 1, then CALL_VAR_ADD_K's
//       (or CALL_VAR_SUB_K's) run: such a call as a right operand
//   VAR_GROW_D: LOAD_VAR_D, GROW 1 (a double as a left operand)
//   ADD_STORE / SUB_STORE / MUL_STORE: ADD / SUB / MUL of an integer kind,
//       word store
//   ADD_D_STORE / _SUB_ / _MUL_: ADD_D / SUB_D / MUL_D, STORE_VAR_D
//   ADD_D_K_STORE / _SUB_ / _MUL_: ADD_D_K / SUB_D_K / MUL_D_K, STORE_VAR_D
//   STORE_LOAD / STORE_LOAD_D: word store (or STORE_VAR_D), word load (or
//       LOAD_VAR_D) of the same variable (a result stored and used again)
//   ADD_RETURN / SUB_RETURN: ADD / SUB of an integer kind, RETURN
//   VAR_MUL_K_ADD_K_D_STORE / _SUB_: LOAD_VAR_D, MUL_D_K, ADD_D_K / SUB_D_K,
//       STORE_VAR_D (a double scaled and moved, stored)
//   VARS_ADD_MUL_K_D_STORE / VARS_SUB_: LOAD_VAR_D, GROW 1, LOAD_VAR_D,
//       MUL_D_K, ADD_D / SUB_D, STORE_VAR_D (a double moved by a scaled one,
//       stored)
#define VEK_COMPARE_JUMPS(X, CMP)                                                                                      \
    X(VAR_##CMP##_K_IF_TRUE_I) X(VAR_##CMP##_K_IF_FALSE_I) X(VAR_##CMP##_K_IF_TRUE_D) X(VAR_##CMP##_K_IF_FALSE_D)
#define VEK_LOOP_JUMPS(X, CMP)                                                                                         \
    X(STORE_##CMP##_K_IF_TRUE)                                                                                         \
    X(STEP_ADD_##CMP##_K_IF_TRUE)                                                                                      \
    X(STEP_SUB_##CMP##_K_IF_TRUE)                                                                                      \
    X(VARS_ADD_##CMP##_K_IF_TRUE)                                                                                      \
    X(VARS_SUB_##CMP##_K_IF_TRUE)                                                                                      \
    X(FILL_STEP_ADD_##CMP##_K_IF_TRUE)                                                                                 \
    X(FILL_STEP_SUB_##CMP##_K_IF_TRUE) X(FILL_VARS_ADD_##CMP##_K_IF_TRUE) X(FILL_VARS_SUB_##CMP##_K_IF_TRUE)
#define VEK_SKIP_JUMPS(X, CMP) X(SKIP_STEP_ADD_##CMP##_K_IF_TRUE) X(SKIP_STEP_SUB_##CMP##_K_IF_TRUE)
// The comparisons in the order of the groups' rows.
#define VEK_COMBINED_COMPARISONS(G, X) G(X, LT) G(X, LE) G(X, GT) G(X, GE) G(X, EQ) G(X, NE)
// Results stored into a variable.
#define VEK_COMBINED_STORES(X)                                                                                         \
    X(VAR_GROW_D)                                                                                                      \
    X(ADD_STORE)                                                                                                       \
    X(SUB_STORE)                                                                                                       \
    X(MUL_STORE)                                                                                                       \
    X(ADD_D_STORE)                                                                                                     \
    X(SUB_D_STORE)                                                                                                     \
    X(MUL_D_STORE)                                                                                                     \
    X(ADD_D_K_STORE)                                                                                                   \
    X(SUB_D_K_STORE)                                                                                                   \
    X(MUL_D_K_STORE) X(STORE_LOAD) X(STORE_LOAD_D) X(VAR_MUL_K_ADD_K_D_STORE) X(VAR_MUL_K_SUB_K_D_STORE)               \
        X(VARS_ADD_MUL_K_D_STORE) X(VARS_SUB_MUL_K_D_STORE)
// The combined instructions that name variables (combined_handlers.inc),
// each with a frame form: its number + kFrameFormShift runs it without
// checking its cells, which chooseDispatch gives it only when every
// variable it names is a cell of the running function's frame proven to
// lie in the local area.
#define VEK_COMBINED_VARIABLES(X)                                                                                      \
    VEK_COMBINED_COMPARISONS(VEK_COMPARE_JUMPS, X)                                                                     \
    VEK_COMBINED_COMPARISONS(VEK_LOOP_JUMPS, X)                                                                        \
    X(VAR_STEP_ADD)                                                                                                    \
    X(VAR_STEP_SUB)                                                                                                    \
    X(VARS_ADD)                                                                                                        \
    X(VARS_SUB)                                                                                                        \
    X(VAR_ADD_K)                                                                                                       \
    X(VAR_SUB_K)                                                                                                       \
    X(VAR_ADD_K_D)                                                                                                     \
    X(VAR_SUB_K_D)                                                                                                     \
    X(VAR_MUL_K_D) X(INDEX_CONST_P) X(INDEX_CONST_P_LOAD_C) X(INDEX_CONST_P_LOAD_UC) X(INDEX_CONST_P_STORE_C_K)        \
        X(INDEX_CONST_P_LOAD_C_IF_FALSE) X(INDEX_CONST_P_LOAD_UC_IF_FALSE) VEK_COMBINED_COMPARISONS(VEK_SKIP_JUMPS, X) \
            VEK_COMBINED_STORES(X)
// Returns and the rooms of calls.
#define VEK_COMBINED_RETURNS(X) X(VAR_RETURN) X(ADD_RETURN) X(SUB_RETURN) X(CALLEE_ROOM) X(GROW_CALLEE_ROOM) X(ARG_CALL)
// The calls' own block, after every other row.
#define VEK_COMBINED_CALLS(X) X(CALL_VAR_ADD_K) X(CALL_VAR_SUB_K) X(GROW_CALL_VAR_ADD_K) X(GROW_CALL_VAR_SUB_K)
// Every combined instruction but the frame forms, which have no names.
#define VEK_COMBINED(X) VEK_COMBINED_VARIABLES(X) VEK_COMBINED_RETURNS(X) VEK_COMBINED_CALLS(X)

// The opcode numbers by name: op::ADD_I, op::HALT ... (plain int32_t
// constants, so they mix with other numbers without conversions).
namespace op {
#define VEK_OPCODE_CONSTANT(n, name, family, operand) constexpr int32_t name = (n);
VEK_OPCODES(VEK_OPCODE_CONSTANT)
#undef VEK_OPCODE_CONSTANT
}  // namespace op

// PUSH_ARG's ext is the kind of the parameter it fills; a float parameter
// takes the double on the stack narrowed, every other the cell as it is.
constexpr int32_t kPushArgFloat = 12;

// Valid opcodes lie in [kFirstOpcode, kOpcodeLimit); the rest of the range
// up to kOpcodeTableSize is unassigned.
constexpr int32_t kFirstOpcode = 400;
constexpr int32_t kOpcodeLimit = 918;
constexpr int32_t kOpcodeTableSize = 1024;

// Dispatch numbers of the combined instructions follow the opcode table:
// combined::VARS_ADD ...
namespace combined {
#define VEK_COMBINED_CONSTANT(name) name,
enum : uint16_t {
    kFirst = kOpcodeTableSize - 1,
    VEK_COMBINED_VARIABLES(VEK_COMBINED_CONSTANT) kVariablesEnd,
    kBeforeReturns = kVariablesEnd - 1,
    VEK_COMBINED_RETURNS(VEK_COMBINED_CONSTANT) kFrameForms,
    kBeforeCalls = kFrameForms + (kVariablesEnd - kFirst - 1) - 1,
    VEK_COMBINED_CALLS(VEK_COMBINED_CONSTANT) kLimit
};
#undef VEK_COMBINED_CONSTANT
}  // namespace combined
constexpr int32_t kFrameFormShift = combined::kFrameForms - (combined::kFirst + 1);
constexpr bool hasFrameForm(int32_t dispatch)
{
    return dispatch > combined::kFirst && dispatch < combined::kVariablesEnd;
}
constexpr int32_t kDispatchTableSize = combined::kLimit;

struct OpcodeInfo {
    const char* name;  // null for an unassigned number
    OpFamily family;
    OpOperand operand;
};

// Description of an opcode number; unassigned and out-of-range numbers give
// a record with a null name.
const OpcodeInfo& opcodeInfo(int32_t opcode);

// Slots an instruction stands for: 3 for a triple form, 2 for a pair form
// or a fused pair, else 1. A fused instruction continues after its group.
constexpr int32_t opcodeWidth(int32_t opcode)
{
    return opcode >= 682 && opcode < 800                                         ? 3
           : (opcode >= 674 && opcode <= 680) || (opcode >= 800 && opcode < 918) ? 2
                                                                                 : 1;
}
