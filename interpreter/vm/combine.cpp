#include "interpreter/vm/combine.h"

namespace {

bool isWordLoad(int32_t opcode)
{
    return opcode >= op::LOAD_VAR_I && opcode <= op::LOAD_VAR_LL;
}
bool isWordStore(int32_t opcode)
{
    return opcode >= op::STORE_VAR_I && opcode <= op::STORE_VAR_UP;
}

// An operator of one of the five integer kinds: `name_I` .. `name_LL`,
// given by their numbers in the int family (the others are at fixed
// distances from it).
bool isIntegerKind(int32_t opcode, int32_t intForm, bool signedOnly)
{
    const int32_t signedForms[] = {intForm, intForm - op::ADD_I + op::ADD_L, intForm - op::ADD_I + op::ADD_LL};
    const int32_t unsignedForms[] = {intForm - op::ADD_I + op::ADD_U, intForm - op::ADD_I + op::ADD_UL};
    for (int32_t f : signedForms)
        if (opcode == f) return true;
    if (signedOnly) return false;
    for (int32_t f : unsignedForms)
        if (opcode == f) return true;
    return false;
}
// The same for the fused forms with a constant, which are numbered I, U,
// L, UL, LL (then D) in a row.
bool isIntegerKindK(int32_t opcode, int32_t intForm, bool signedOnly)
{
    const int32_t k = opcode - intForm;
    return signedOnly ? (k == 0 || k == 2 || k == 4) : (k >= 0 && k <= 4);
}

// The slots a combined instruction covers, or 0 when none starts at k.
struct Choice {
    uint16_t dispatch = 0;
    int32_t width = 0;
};

// The comparison of a compare-and-jump run at c (its row below), or -1.
struct CompareJump {
    int32_t row = -1;
    bool isDouble = false, ifFalse = false;
};
CompareJump compareJumpAt(const Instruction* c)
{
    const bool word = isWordLoad(c[0].opcode), dbl = c[0].opcode == op::LOAD_VAR_D;
    const int32_t jump = c[4].opcode;
    if (!(word || dbl) || (jump != op::JUMP_IF_TRUE_I && jump != op::JUMP_IF_FALSE_I)) return {};
    // In the order of VEK_COMBINED_COMPARISONS.
    static const int32_t intK[] = {op::LT_I_K, op::LE_I_K, op::GT_I_K, op::GE_I_K, op::EQ_I_K, op::NE_I_K};
    static const int32_t doubleK[] = {op::LT_D_K, op::LE_D_K, op::GT_D_K, op::GE_D_K, op::EQ_D_K, op::NE_D_K};
    for (int32_t row = 0; row < 6; ++row)
        if (word ? isIntegerKindK(c[1].opcode, intK[row], true) : c[1].opcode == doubleK[row])
            return {row, dbl, jump == op::JUMP_IF_FALSE_I};
    return {};
}

Choice compareJump(const Instruction* c)
{
    const CompareJump j = compareJumpAt(c);
    if (j.row < 0) return {};
    constexpr int32_t rowWidth = combined::VAR_LE_K_IF_TRUE_I - combined::VAR_LT_K_IF_TRUE_I;
    return {uint16_t(combined::VAR_LT_K_IF_TRUE_I + j.row * rowWidth + (j.isDouble ? 2 : 0) + (j.ifFalse ? 1 : 0)), 5};
}

bool sameVariable(const Instruction& a, const Instruction& b)
{
    return a.ext == b.ext && a.operand.i == b.operand.i;
}

// A word store, a word load of the same variable and a compare-and-jump
// of integers that jumps when true: the test at the end of a loop. Gives
// the row's STORE_ combined (`prefix` 0), a STEP_ one (1 and 2) or a
// VARS_ one (3 and 4), whose run has `before` slots ahead of the store.
Choice loopJump(const Instruction* store, int32_t room, int32_t prefix, int32_t before)
{
    if (room < before + 6 || !isWordStore(store[0].opcode) || !sameVariable(store[0], store[1])) return {};
    const CompareJump j = compareJumpAt(store + 1);
    if (j.row < 0 || j.isDouble || j.ifFalse) return {};
    constexpr int32_t rowWidth = combined::STORE_LE_K_IF_TRUE - combined::STORE_LT_K_IF_TRUE;
    return {uint16_t(combined::STORE_LT_K_IF_TRUE + j.row * rowWidth + prefix), before + 6};
}

Choice fromWordLoad(const Instruction* c, int32_t room)
{
    // RETURN never goes on to the next slot: it may end the block.
    if (room >= 1 && c[1].opcode == op::RETURN) return {combined::VAR_RETURN, 2};
    if (room >= 5) {
        Choice jump = compareJump(c);
        if (jump.width) return jump;
    }
    if (room >= 3 && isWordStore(c[2].opcode)) {
        const bool add = isIntegerKind(c[1].opcode, op::ADD_IMM_I, false);
        if (add || isIntegerKind(c[1].opcode, op::SUB_IMM_I, false)) {
            // A loop's step: one variable loaded, stored and tested, so
            // one check of its cell serves the whole run.
            Choice loop = sameVariable(c[0], c[2]) ? loopJump(c + 2, room, add ? 1 : 2, 2) : Choice{};
            if (loop.width) return loop;
            return {add ? combined::VAR_STEP_ADD : combined::VAR_STEP_SUB, 3};
        }
    }
    if (room >= 4 && isIntegerKindK(c[1].opcode, op::ADD_I_K, false)) return {combined::VAR_ADD_K, 4};
    if (room >= 4 && isIntegerKindK(c[1].opcode, op::SUB_I_K, false)) return {combined::VAR_SUB_K, 4};
    return {};
}

// A word load that leaves one more cell: the load and GROW 1, or the
// fused pair with a growth of one.
bool isWordLoadAndGrow(const Instruction* c)
{
    return (isWordLoad(c[0].opcode) && c[1].opcode == op::GROW && c[1].operand.i == 1) ||
           (c[0].opcode == op::LOAD_VAR_I_GROW && c[0].operand2.i == 1);
}

bool isGrowOne(const Instruction& c)
{
    return c.opcode == op::GROW && c.operand.i == 1;
}

bool isCalleeRoom(const Instruction* c, int32_t room)
{
    return room >= 3 && c[0].opcode == op::CONST_P && isGrowOne(c[1]) && c[2].opcode == op::RESERVE_LOCALS &&
           c[2].ext == 1;
}

// The last argument, the count and the call.
bool isArgCall(const Instruction* c, int32_t room)
{
    return room >= 3 && c[0].opcode == op::PUSH_ARG && c[1].opcode == op::CONST_I &&
           (c[2].opcode == op::CALL || c[2].opcode == op::HOST_CALL);
}

// A callee's room at c: with room for one argument made of a variable and
// a constant, that argument (of a word kind) and a count of one, then the
// call, the whole call as one.
Choice calleeRoom(const Instruction* c, int32_t room)
{
    if (room >= 10 && c[2].operand.i >= 1 && isWordLoad(c[3].opcode) && isArgCall(c + 7, room - 7) &&
        c[7].ext != kPushArgFloat && c[8].operand.i == 1 && c[9].opcode == op::CALL) {
        if (isIntegerKindK(c[4].opcode, op::ADD_I_K, false)) return {combined::CALL_VAR_ADD_K, 10};
        if (isIntegerKindK(c[4].opcode, op::SUB_I_K, false)) return {combined::CALL_VAR_SUB_K, 10};
    }
    return {combined::CALLEE_ROOM, 3};
}

Choice choose(const Instruction* c, int32_t room);

// INDEX_CONST_P_STORE_C_K's run at c followed by a loop step of its index
// variable (a STEP_ or VARS_ combined of a loop row): the step's FILL_
// form, or nothing.
Choice fillStep(const Instruction* c, int32_t room)
{
    if (!sameVariable(c[2], c[7])) return {};
    const Choice step = choose(c + 7, room - 7);
    constexpr int32_t rowWidth = combined::STORE_LE_K_IF_TRUE - combined::STORE_LT_K_IF_TRUE;
    constexpr int32_t fillShift = combined::FILL_STEP_ADD_LT_K_IF_TRUE - combined::STEP_ADD_LT_K_IF_TRUE;
    const int32_t fromRows = step.dispatch - combined::STORE_LT_K_IF_TRUE, inRow = fromRows % rowWidth;
    const bool loopStep = fromRows >= 0 && fromRows < 6 * rowWidth && inRow >= 1 && inRow <= fillShift;
    if (!step.width || !loopStep) return {};
    return {uint16_t(step.dispatch + fillShift), 7 + step.width};
}

// INDEX_CONST_P_LOAD_<C|UC>_IF_FALSE's run at c whose jump goes to a loop
// step of its index variable (a STEP_ combined of a loop row) that jumps
// back to c: the step's SKIP_ form, or nothing. Jumps lie in the block
// (validateCode), so the step's room is what lies after it.
Choice skipStep(const Instruction* c, int32_t room)
{
    const int32_t to = 5 + c[5].operand.i;
    if (to == 0 || !isWordLoad(c[to].opcode) || !sameVariable(c[2], c[to])) return {};
    const Choice step = choose(c + to, room - to);
    constexpr int32_t rowWidth = combined::STORE_LE_K_IF_TRUE - combined::STORE_LT_K_IF_TRUE;
    const int32_t fromRows = step.dispatch - combined::STORE_LT_K_IF_TRUE, inRow = fromRows % rowWidth;
    const bool loopStep = fromRows >= 0 && fromRows < 6 * rowWidth && (inRow == 1 || inRow == 2);
    if (!step.width || !loopStep || to + 7 + c[to + 7].operand.i != 0) return {};
    constexpr int32_t skipWidth = combined::SKIP_STEP_ADD_LE_K_IF_TRUE - combined::SKIP_STEP_ADD_LT_K_IF_TRUE;
    return {uint16_t(combined::SKIP_STEP_ADD_LT_K_IF_TRUE + fromRows / rowWidth * skipWidth + inRow - 1), 6};
}

Choice choose(const Instruction* c, int32_t room)
{
    if (room >= 4 && isWordLoadAndGrow(c) && isWordLoad(c[2].opcode)) {
        const bool add = isIntegerKind(c[3].opcode, op::ADD_I, false);
        if (add || isIntegerKind(c[3].opcode, op::SUB_I, false)) {
            // The sum stored into the first variable and tested: a loop
            // stepped by the second.
            Choice loop = sameVariable(c[0], c[4]) ? loopJump(c + 4, room, add ? 3 : 4, 4) : Choice{};
            if (loop.width) return loop;
            return {add ? combined::VARS_ADD : combined::VARS_SUB, 4};
        }
    }
    if (isWordLoad(c[0].opcode)) return fromWordLoad(c, room);
    if (isWordStore(c[0].opcode)) {
        Choice loop = loopJump(c, room, 0, 0);
        if (loop.width) return loop;
        if (room >= 2 && isWordLoad(c[1].opcode) && sameVariable(c[0], c[1])) return {combined::STORE_LOAD, 2};
        return {};
    }
    if (c[0].opcode == op::STORE_VAR_D && room >= 2 && c[1].opcode == op::LOAD_VAR_D && sameVariable(c[0], c[1]))
        return {combined::STORE_LOAD_D, 2};
    if (c[0].opcode == op::LOAD_VAR_D && room >= 5) {
        Choice jump = compareJump(c);
        if (jump.width) return jump;
    }
    if (c[0].opcode == op::LOAD_VAR_D && room >= 8 && c[7].opcode == op::STORE_VAR_D) {
        // A scaled double moved by a constant or added to a variable.
        const bool scaled = c[1].opcode == op::MUL_D_K;
        if (scaled && c[4].opcode == op::ADD_D_K) return {combined::VAR_MUL_K_ADD_K_D_STORE, 8};
        if (scaled && c[4].opcode == op::SUB_D_K) return {combined::VAR_MUL_K_SUB_K_D_STORE, 8};
        const bool onScaled = isGrowOne(c[1]) && c[2].opcode == op::LOAD_VAR_D && c[3].opcode == op::MUL_D_K;
        if (onScaled && c[6].opcode == op::ADD_D) return {combined::VARS_ADD_MUL_K_D_STORE, 8};
        if (onScaled && c[6].opcode == op::SUB_D) return {combined::VARS_SUB_MUL_K_D_STORE, 8};
    }
    if (c[0].opcode == op::LOAD_VAR_D && room >= 4) {
        if (c[1].opcode == op::ADD_D_K) return {combined::VAR_ADD_K_D, 4};
        if (c[1].opcode == op::SUB_D_K) return {combined::VAR_SUB_K_D, 4};
        if (c[1].opcode == op::MUL_D_K) return {combined::VAR_MUL_K_D, 4};
    }
    if (c[0].opcode == op::LOAD_VAR_D && room >= 2 && isGrowOne(c[1])) return {combined::VAR_GROW_D, 2};
    if (room >= 2 && c[1].opcode == op::STORE_VAR_D) {
        if (c[0].opcode == op::ADD_D) return {combined::ADD_D_STORE, 2};
        if (c[0].opcode == op::SUB_D) return {combined::SUB_D_STORE, 2};
        if (c[0].opcode == op::MUL_D) return {combined::MUL_D_STORE, 2};
    }
    if (room >= 4 && c[3].opcode == op::STORE_VAR_D) {
        if (c[0].opcode == op::ADD_D_K) return {combined::ADD_D_K_STORE, 4};
        if (c[0].opcode == op::SUB_D_K) return {combined::SUB_D_K_STORE, 4};
        if (c[0].opcode == op::MUL_D_K) return {combined::MUL_D_K_STORE, 4};
    }
    if (room >= 1 && c[1].opcode == op::RETURN) {
        if (isIntegerKind(c[0].opcode, op::ADD_I, false)) return {combined::ADD_RETURN, 2};
        if (isIntegerKind(c[0].opcode, op::SUB_I, false)) return {combined::SUB_RETURN, 2};
    }
    if (room >= 2 && isWordStore(c[1].opcode)) {
        if (isIntegerKind(c[0].opcode, op::ADD_I, false)) return {combined::ADD_STORE, 2};
        if (isIntegerKind(c[0].opcode, op::SUB_I, false)) return {combined::SUB_STORE, 2};
        if (isIntegerKind(c[0].opcode, op::MUL_I, false)) return {combined::MUL_STORE, 2};
    }
    if (c[0].opcode == op::CONST_P && room >= 4 && c[1].opcode == op::GROW && c[1].operand.i == 1 &&
        isWordLoad(c[2].opcode) && (c[3].opcode == op::ADD_P || c[3].opcode == op::ADD_P2)) {
        const bool test = room >= 6 && c[5].opcode == op::JUMP_IF_FALSE_I;
        if (test && (c[4].opcode == op::LOAD_AT_C || c[4].opcode == op::LOAD_AT_UC)) {
            Choice skip = skipStep(c, room);
            if (skip.width) return skip;
        }
        if (room >= 5 && c[4].opcode == op::LOAD_AT_C)
            return test ? Choice{combined::INDEX_CONST_P_LOAD_C_IF_FALSE, 6}
                        : Choice{combined::INDEX_CONST_P_LOAD_C, 5};
        if (room >= 5 && c[4].opcode == op::LOAD_AT_UC)
            return test ? Choice{combined::INDEX_CONST_P_LOAD_UC_IF_FALSE, 6}
                        : Choice{combined::INDEX_CONST_P_LOAD_UC, 5};
        if (room >= 7 && c[4].opcode == op::STORE_AT_C_K) {
            Choice fill = fillStep(c, room);
            return fill.width ? fill : Choice{combined::INDEX_CONST_P_STORE_C_K, 7};
        }
        return {combined::INDEX_CONST_P, 4};
    }
    if (isCalleeRoom(c, room)) return calleeRoom(c, room);
    if (isGrowOne(c[0]) && isCalleeRoom(c + 1, room - 1)) {
        const uint16_t call = calleeRoom(c + 1, room - 1).dispatch;
        if (call == combined::CALL_VAR_ADD_K) return {combined::GROW_CALL_VAR_ADD_K, 11};
        if (call == combined::CALL_VAR_SUB_K) return {combined::GROW_CALL_VAR_SUB_K, 11};
        return {combined::GROW_CALLEE_ROOM, 1};
    }
    if (isArgCall(c, room)) return {combined::ARG_CALL, 3};
    return {};
}

// The cells of the running function's frame that the block's instructions
// may use unchecked: n when the block starts with RESERVE_LOCALS n (ext 0).
// Every call of a block, and every invocation of the machine on it, starts
// at its first slot with the local top at the frame, so that instruction
// either stops the run or leaves the local area n cells past the frame;
// the area never shrinks, and the frame moves only for a call, which gives
// it back when it returns.
int32_t cellsMadeAtEntry(const CodeBlock* block)
{
    if (block->count == 0) return 0;
    const Instruction& first = block->code[0];
    return first.opcode == op::RESERVE_LOCALS && first.ext == 0 && first.operand.i >= 0 ? first.operand.i : 0;
}

// True when every variable of the run of `width` slots at c is a frame
// cell below `made`. The one run that reaches a variable outside its
// slots (SKIP_STEP_) names the same variable in them.
bool variablesInFrame(const Instruction* c, int32_t width, int32_t made)
{
    for (int32_t k = 0; k < width; ++k) {
        const OpcodeInfo& info = opcodeInfo(c[k].opcode);
        if (info.name && info.operand == OpOperand::Cell &&
            (c[k].ext != 1 || c[k].operand.i < 0 || c[k].operand.i >= made))
            return false;
    }
    return true;
}

}  // namespace

void chooseDispatch(CodeBlock* block)
{
    Instruction* code = block->code;
    const int32_t n = block->count;
    const int32_t made = cellsMadeAtEntry(block);
    for (int32_t k = 0; k < n; ++k) {
        // A run must be followed by an instruction to go on with, unless
        // it ends in RETURN.
        Choice c = choose(code + k, n - 1 - k);
        if (c.width && hasFrameForm(c.dispatch) && variablesInFrame(code + k, c.width, made))
            c.dispatch = uint16_t(c.dispatch + kFrameFormShift);
        code[k].dispatch = c.width ? c.dispatch : static_cast<uint16_t>(code[k].opcode);
    }
}
