// Code as text, one instruction a line, for golden checks of emitted code:
//   "CONST_I 5", "STORE_VAR_I 3 ext 1", "JUMP -> 7", "? 5000"
#pragma once

#include <string>

#include "interpreter/vm/code.h"
#include "interpreter/vm/opcodes.h"

// Walks the block once and appends a line for each instruction; a block with count 0 gives an
// empty string.
inline std::string disassemble(const CodeBlock& block)
{
    std::string text;
    for (int32_t k = 0; k < block.count; ++k) {
        const Instruction& insn = block.code[k];
        const OpcodeInfo& info = opcodeInfo(insn.opcode);
        // An opcode without a name prints its number, or operand2 when the opcode itself is 0.
        if (!info.name) {
            text += "? " + std::to_string(insn.opcode ? insn.opcode : insn.operand2.i) + "\n";
            continue;
        }
        text += info.name;
        switch (info.operand) {
        // A jump operand is relative to the jump's own index: at index 2 an operand of 5 prints as
        // -> 7.
        case OpOperand::Jump: text += " -> " + std::to_string(k + insn.operand.i); break;
        // std::to_string writes six decimals, so 2.5 appears as 2.500000.
        case OpOperand::Double: text += " " + std::to_string(insn.operand.d); break;
        case OpOperand::Pointer:
            text += " {" + std::to_string(insn.operand.p.address) + "," + std::to_string(insn.operand.p.start) + "," +
                    std::to_string(insn.operand.p.end) + "}";
            break;
        case OpOperand::None: break;
        default: text += " " + std::to_string(insn.operand.i);
        }
        if (insn.ext) text += " ext " + std::to_string(insn.ext);
        text += "\n";
    }
    return text;
}
