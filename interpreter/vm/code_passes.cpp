/*
 * Follows the relative offsets in jumps and case tables, either to mark what can be reached from
 * the first slot or to shorten chains of jumps in place, without adding or removing instructions.
 */
#include "interpreter/vm/code_passes.h"

#include "interpreter/vm/opcodes.h"

bool isJump(int32_t opcode)
{
    return opcode >= op::JUMP && opcode <= op::JUMP_IF_TRUE_P;
}

std::vector<bool> reachableInstructions(const CodeBlock& code)
{
    std::vector<bool> seen(size_t(code.count), false);
    std::vector<int32_t> work{0};
    while (!work.empty()) {
        int32_t k = work.back();
        work.pop_back();
        // Stopping at a slot already marked makes loops in the code end, and a target outside the
        // block is dropped here. HALT does not end a walk, so the slot after it is marked too.
        while (k >= 0 && k < code.count && !seen[size_t(k)]) {
            seen[size_t(k)] = true;
            const Instruction& insn = code.code[k];
            if (insn.opcode == op::RETURN) break;
            if (insn.opcode == op::SWITCH) {
                const CaseTable* table = insn.operand.table;
                if (table) {
                    work.push_back(k + table->entries[0].i);
                    for (int32_t c = 0; c < table->count; c++) work.push_back(k + table->entries[2 + 2 * c].i);
                }
                break;
            }
            if (isJump(insn.opcode)) {
                work.push_back(k + insn.operand.i);
                if (insn.opcode == op::JUMP) break;
            }
            k++;
        }
    }
    return seen;
}

void threadJumps(CodeBlock* code)
{
    for (int32_t k = 0; k < code->count; k++) {
        Instruction& insn = code->code[k];
        if (!isJump(insn.opcode)) continue;
        // Wide sums: a jump still waiting for its place holds a far offset.
        int64_t target = int64_t(k) + insn.operand.i;
        if (target < 0 || target >= code->count || target == k) continue;
        const Instruction& next = code->code[target];
        // Each offset counts from its own jump, so the two add up: at slot 2 an offset of 5
        // reaches 7, and a JUMP there with 3 makes it 8, which leads to 10. The sum is used only
        // if `next` is a fitting jump.
        const int64_t threaded = int64_t(insn.operand.i) + next.operand.i;
        if ((next.opcode == op::JUMP || next.opcode == insn.opcode) && threaded >= INT32_MIN && threaded <= INT32_MAX)
            insn.operand.i = static_cast<int32_t>(threaded);
    }
}
