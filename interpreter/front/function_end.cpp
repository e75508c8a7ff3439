// The end of a function definition, once its body is compiled: its gotos
// find their labels, and the flow check warns of unreachable code and of a
// value function whose flow reaches its end, and closes the code with the
// RETURN it needs.
#include "interpreter/front/parser.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/code_passes.h"

#include <vector>

void patchGotos(CodeBlock& code, Labels& labels)
{
    for (int32_t k = 0; k < code.count; k++) {
        Instruction& insn = code.code[k];
        if (insn.opcode != op::JUMP || !(insn.ext & labelMarker)) continue;
        size_t index = size_t(insn.ext & ~labelMarker);
        insn.ext = 0;
        if (index >= labels.gotos.size()) continue;
        const Labels::Entry& g = labels.gotos[index];
        bool found = false;
        for (int32_t j = 0; j < code.count && !found; j++) {
            const Instruction& mark = code.code[j];
            if (mark.opcode == op::NOP_M1 && mark.ext == labelMarker && size_t(mark.operand.i) < labels.labels.size() &&
                labels.labels[size_t(mark.operand.i)].name == g.name) {
                insn.operand.i = j - k;
                found = true;
            }
        }
        if (!found) frontError("Missing label `%s' defined at line %d", g.name.c_str(), g.line);
    }
}

void checkFlow(CodeBlock& code, SymbolEntry* function)
{
    const TypeNode* result = function->typeList ? function->typeList->next : nullptr;
    bool returnsValue = result && result->kind != KIND_VOID;
    auto flowWarning = [&]() {
        if (returnsValue) frontWarning("Flow reaches end of non-void function `%s'", function->name);
    };
    if (code.count == 0) {
        emitInstruction(0, &code, op::RETURN, 0);
        return;
    }
    std::vector<bool> seen = reachableInstructions(code);
    // One warning for each unreachable run, at its first instruction with a
    // line (the jumps and frame code of line 0 and the label marks are not
    // code the author wrote there).
    bool warned = false;
    for (int32_t k = 0; k < code.count; k++) {
        if (seen[size_t(k)]) {
            warned = false;
        } else if (!warned && code.code[k].line != 0 && code.code[k].opcode != op::NOP_M1) {
            frontWarning("Unreachable code at line %d", int(code.code[k].line));
            warned = true;
        }
    }
    // A reachable jump to the end, or a switch whose default or case lies
    // there, lets the flow fall off the code.
    bool fallsOff = false;
    for (int32_t k = 0; k < code.count; k++) {
        const Instruction& insn = code.code[k];
        if (!seen[size_t(k)]) continue;
        if (isJump(insn.opcode) && k + insn.operand.i >= code.count) fallsOff = true;
        if (insn.opcode == op::SWITCH && insn.operand.table) {
            const CaseTable* table = insn.operand.table;
            for (int32_t c = 0; c <= table->count; c++)
                if (k + table->entries[c ? 2 * c : 0].i >= code.count) fallsOff = true;
        }
    }
    threadJumps(&code);
    int32_t last = code.count - 1;
    if (code.code[last].opcode == op::RETURN) {
        if (fallsOff) {
            emitInstruction(0, &code, op::RETURN, 0);
            flowWarning();
        }
        return;
    }
    if (code.code[last].opcode == op::FREE_VAR) {
        // Flow reaches the release when it is reachable, or when what comes
        // before it is not a return.
        bool reachesEnd = seen[size_t(last)] || last == 0 || code.code[last - 1].opcode != op::RETURN;
        for (int32_t k = 0; k < last; k++)
            if (code.code[k].opcode == op::RETURN) {
                code.code[k].opcode = op::JUMP;
                code.code[k].operand.i = last - k;
            }
        emitInstruction(0, &code, op::RETURN, 0);
        if (reachesEnd) flowWarning();
        return;
    }
    if (!seen[size_t(last)] && !fallsOff) return;
    emitInstruction(0, &code, op::RETURN, 0);
    flowWarning();
}
