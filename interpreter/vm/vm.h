// The virtual machine: one dispatch loop over validated code, one value
// stack per nesting depth, checked pointer access and fixed limits.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"
#include "interpreter/vm/values.h"

constexpr int32_t kMaxNestingDepth = 200;
constexpr uint32_t kStackCellsStep = 200;

// The saved state of an interpreted call. The four cells CALL writes above
// R carry the same numbers for code that looks at them; returning takes
// them from here, so nothing a script writes can send the machine astray.
struct CallFrame {
    const Instruction* base;
    int32_t returnIndex;
    uint32_t frame;
    uint32_t localTop;
    const char* unitName;
    uint32_t calleeOffset;  // bytes from the stack's first cell to the callee cell
    int32_t frameArray;     // ADDR_FRAME's previous frame array, -1 none
    uint32_t serial;
};

// A live SETJMP. The script's buffer holds the record's id; LONGJMP takes
// only an id whose record is live, in this invocation and in a frame that
// is still on the call stack.
struct JumpRecord {
    uint32_t id;
    const Instruction* base;
    int32_t index;
    int32_t a;
    uint32_t localTop;
    uint32_t frame;
    const char* unitName;
    uint32_t frameSerial;
};

// Frame blocks opened by ALLOC_VAR and not yet freed, with their items.
struct FrameBlock {
    ScriptAddress block;
    uint32_t item;
};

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
    // The machine's own records of the runs in progress.
    std::vector<CallFrame> callFrames;
    std::vector<JumpRecord> jumpRecords;
    std::vector<FrameBlock> openFrameBlocks;
    uint32_t frameSerials = 0;
    uint32_t jumpIds = 0;
    // By depth, the code that is out on a host call (null when none).
    const Instruction* hostCallCode[kMaxNestingDepth] = {};
};

// Runs the environment's current CodeBlock from its first instruction.
// Returns false when the run did not start or ended by a fault.
bool runCode();

// True while the machine will come back to `code`: it is the code of a
// caller in callFrames, or out on a host call at some depth. Such code is
// retired rather than freed (freeCodeBlock, code.h).
bool codeInUse(const Instruction* code);

// Frees the value stacks of the depths not in use (all of them when no
// run is in progress).
void freeVmStacks();

// The contact shown with an unassigned opcode.
extern const char* const kCompilationErrorContact;
