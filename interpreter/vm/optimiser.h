// The peephole optimiser: rewrites a compiled block in place so that an
// operator with a constant right operand, and seven other common pairs,
// run as one fused instruction. Instructions never move: the first slot of
// a group becomes the fused instruction and the others get opcode 0, so
// every jump offset stays valid. A group that a jump lands inside (past
// its first slot) is left alone.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"

// True for the eight constant pushes.
bool isPushConstantOpcode(int32_t opcode);

// The triple pass over every position, then the pair pass.
void optimiseCode(CodeBlock* block);

// One step of a pass: fuses the group of `width` (3 or 2) slots ending at
// `position` when it is fusable and no slot after its first is in
// `targets`. Returns true when it fused.
bool fuseInstructions(int32_t position, int32_t width, Instruction* instructions, const std::vector<bool>& targets);
