// The choice of what the machine runs at each slot of validated code: the
// instruction itself, or a combined instruction (opcodes.h) for a run of
// instructions that starts there.
#pragma once

#include "interpreter/vm/code.h"

// Sets the dispatch number of every slot. The opcodes are left alone, so
// the code reads as before and a jump into a run still finds its plain
// instructions.
void chooseDispatch(CodeBlock* block);
