// The virtual machine: one dispatch loop over validated code, one value
// stack per nesting depth, checked pointer access and fixed limits.
#pragma once

#include <cstdint>

#include "interpreter/vm/code.h"
#include "interpreter/vm/values.h"

constexpr int32_t kMaxNestingDepth = 200;
constexpr uint32_t kStackCellsStep = 200;

struct VmState {
    int32_t nestingDepth = 0;
    StackCell* stacks[kMaxNestingDepth] = {};  // host memory, kept for reuse
    uint32_t stackCapacity[kMaxNestingDepth] = {};
    int32_t stackCount = 0;
    // Data-area pointers by ext: 0 the global area, 1 the local frame (as a
    // cell index of the local area), 2 the argument pointer.
    uint32_t localFrame = 0;
    ScriptAddress argumentPointer = 0;
    int32_t argumentCount = 0;
    const char* unitName = nullptr;
    Value resultRegister{};
};
extern VmState vmState;

// Runs the environment's current CodeBlock from its first instruction.
// Returns false when the run did not start or ended by a fault.
bool runCode();

// Frees the value stacks of the depths not in use (all of them when no
// run is in progress).
void freeVmStacks();

// The contact shown with an unassigned opcode.
extern const char* const kCompilationErrorContact;
