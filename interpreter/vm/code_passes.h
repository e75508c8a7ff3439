// Passes over a finished block of code, beside the optimiser: they look at
// the instructions only, never at the source the code came from.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"

// The jumps, conditional and not.
bool isJump(int32_t opcode);

// Marks the instructions reachable from the first one: a RETURN ends a
// path, a SWITCH goes to its table's targets, a jump to its target (and a
// conditional one on to the next instruction too).
std::vector<bool> reachableInstructions(const CodeBlock& code);

// A jump whose target is an unconditional jump, or a jump of its own kind,
// goes straight on to that one's target (once per jump, in order).
void threadJumps(CodeBlock* code);
