/*
 * Peephole pass that rewrites common runs of two or three instructions in a code block as one
 * fused instruction. optimiseCode first collects the slots that jumps and switches land on, then
 * slides a window of three and next of two over the code, and fuseInstructions tries each window.
 * The fused instruction takes the first slot and the absorbed slots get kUnassignedMarker, so
 * nothing moves and existing jump offsets and the target map stay good throughout both passes.
 */
#include "interpreter/vm/optimiser.h"

namespace {

// The triple-form number of a fusable operator, or 0.
int32_t tripleForm(int32_t opcode)
{
    switch (opcode) {
#define VEK_TRIPLE_CASE(X_, n, base, family)                                                                           \
    case op::base: return n;
        VEK_FUSABLE(VEK_TRIPLE_CASE, _)
#undef VEK_TRIPLE_CASE
    default: return 0;
    }
}

// The fused pair (674..680) that replaces `first`, `second`, or 0.
int32_t specialPair(int32_t first, int32_t second)
{
    if (first == op::GROW && second == op::CONST_L) return op::GROW_CONST_L;
    if (first == op::GROW && second == op::CONST_I) return op::GROW_CONST_I;
    if (first == op::LOAD_VAR_UP && second == op::LOAD_AT_L) return op::LOAD_VAR_UP_LOAD_AT_L;
    if (first == op::LE_L && second == op::JUMP_IF_FALSE_I) return op::LE_L_JUMP_IF_FALSE;
    if (first == op::LOAD_VAR_UP && second == op::GROW) return op::LOAD_VAR_UP_GROW;
    if (first == op::LOAD_VAR_I && second == op::GROW) return op::LOAD_VAR_I_GROW;
    if (first == op::LOAD_AT_D && second == op::PUSH_ARG) return op::LOAD_AT_D_PUSH_ARG;
    return 0;
}

void markTarget(std::vector<bool>& targets, int64_t at)
{
    // Offsets that lead outside the block are dropped here, so callers pass raw sums, widened to
    // 64 bits to avoid overflow.
    if (at >= 0 && at < static_cast<int64_t>(targets.size())) targets[static_cast<size_t>(at)] = true;
}

// Every slot a jump or a case of a switch can land on.
std::vector<bool> jumpTargets(const CodeBlock& block)
{
    std::vector<bool> targets(static_cast<size_t>(block.count), false);
    for (int32_t k = 0; k < block.count; ++k) {
        const Instruction& insn = block.code[k];
        // A jump's offset counts from the last slot of its instruction: one of width 2 at slot 4
        // with offset 3 lands on 5 + 3 = 8.
        const int32_t last = k + opcodeWidth(insn.opcode) - 1;
        if (opcodeInfo(insn.opcode).operand == OpOperand::Jump) {
            markTarget(targets, int64_t(last) + insn.operand.i);
        } else if (insn.opcode == op::SWITCH && insn.operand.table) {
            const CaseTable* t = insn.operand.table;
            // Switch offsets count from the switch's own slot and sit at the even entries: with
            // two cases, entries 0, 2 and 4.
            markTarget(targets, int64_t(k) + t->entries[0].i);
            for (int32_t c = 0; c < t->count; ++c) markTarget(targets, int64_t(k) + t->entries[2 + 2 * c].i);
        }
    }
    return targets;
}

}  // namespace

bool isPushConstantOpcode(int32_t opcode)
{
    switch (opcode) {
    case op::CONST_D:
    case op::CONST_I:
    case op::CONST_U:
    case op::CONST_L:
    case op::CONST_UL:
    case op::CONST_LL:
    case op::CONST_P:
    case op::CONST_V: return true;
    default: return false;
    }
}

// Returns false with the code untouched if the window doesn't match. `position` is the window's
// last slot and must lie inside the block.
bool fuseInstructions(int32_t position, int32_t width, Instruction* code, const std::vector<bool>& targets)
{
    const int32_t first = position - width + 1;
    if (first < 0) return false;
    // A target on the first slot is fine, since the fused instruction starts there. A jump to a
    // later slot would hit a marker.
    for (int32_t k = first + 1; k <= position; ++k)
        if (targets[static_cast<size_t>(k)]) return false;
    Instruction& head = code[first];
    Instruction& tail = code[position];
    if (width == 3) {
        // GROW 1, constant, operator: only a growth of one is what the
        // fused form does.
        const Instruction& push = code[first + 1];
        int32_t fused = tripleForm(tail.opcode);
        if (head.opcode != op::GROW || head.operand.i != 1 || !isPushConstantOpcode(push.opcode) || !fused)
            return false;
        head.opcode = fused;
        head.operand = push.operand;
        head.ext = tail.ext;
        code[first + 1].opcode = kUnassignedMarker;
        tail.opcode = kUnassignedMarker;
        return true;
    }
    if (isPushConstantOpcode(head.opcode) && tripleForm(tail.opcode)) {
        // The head already holds the constant as its operand, so only the opcode and the
        // operator's `ext` change.
        head.opcode = tripleForm(tail.opcode) + kPairFormShift;
        head.ext = tail.ext;
        tail.opcode = kUnassignedMarker;
        return true;
    }
    int32_t fused = specialPair(head.opcode, tail.opcode);
    if (!fused) return false;
    switch (fused) {
    case op::GROW_CONST_L:
    case op::GROW_CONST_I:
        // Save the growth before `operand` is cleared: GROW 3, CONST_L 7 becomes operand2.i = 3,
        // operand.i = 7.
        head.operand2.i = head.operand.i;
        head.operand = Value{};
        head.operand.i = tail.operand.i;
        break;
    case op::LE_L_JUMP_IF_FALSE:
        head.operand = Value{};
        head.operand.i = tail.operand.i;
        break;
    case op::LOAD_VAR_UP_GROW:
    case op::LOAD_VAR_I_GROW:
        head.operand2 = Value{};
        head.operand2.i = tail.operand.i;
        break;
    case op::LOAD_AT_D_PUSH_ARG: head.ext = tail.ext; break;
    // LOAD_VAR_UP_LOAD_AT_L keeps the head's operand and needs nothing from the tail.
    default: break;
    }
    head.opcode = fused;
    tail.opcode = kUnassignedMarker;
    return true;
}

void optimiseCode(CodeBlock* block)
{
    if (!block || block->count < 2) return;
    const std::vector<bool> targets = jumpTargets(*block);
    // Triples go first, as the pair pass would otherwise consume their parts, such as GROW with
    // CONST_L.
    for (int32_t i = 2; i < block->count; ++i) fuseInstructions(i, 3, block->code, targets);
    for (int32_t i = 1; i < block->count; ++i) fuseInstructions(i, 2, block->code, targets);
    // Done even when nothing was fused.
    block->validated = false;
    noteCodeChange();
}
