// The virtual machine: one dispatch loop over validated code, one value
// stack per nesting depth, checked pointer access and fixed limits.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"
#include "interpreter/vm/values.h"

constexpr int32_t kMaxNestingDepth = 200;
constexpr uint32_t kStackCellsStep = 200;

// The state of an interpreted function that is running or called out.
// Each invocation of the machine starts with one record for its code; a
// CALL pushes the callee's record and RETURN pops it, so the caller's
// state is on top again with nothing to copy back. The four cells CALL
// writes above R carry the same numbers for code that looks at them;
// returning takes them from here, so nothing a script writes can send the
// machine astray.
struct CallFrame {
    const Instruction* base;      // the function's code
    const Instruction* returnTo;  // the caller's CALL (unused in an invocation's first record)
    uint32_t frame;               // the local frame, as a cell index of the local area
    uint32_t callerTop;           // the local top the caller gets back (without the arguments)
    uint32_t returnOffset;        // bytes from the stack's first cell to R at the RETURN: the
                                  // callee cell + 6; none in an invocation's first record;
                                  // the top bit set once the run has made jump records
    int32_t frameArray;           // ADDR_FRAME's previous frame array, -1 none
    uint32_t serial;              // names the run for SETJMP/LONGJMP: 0 until the
                                  // run's first SETJMP, never 0 in a JumpRecord
    ScriptAddress frameArrayStart;  // the start that frame array received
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
    // The argument cells of the host call in progress (the global area and
    // the local frame are the running invocation's own, in its records).
    ScriptAddress argumentPointer = 0;
    int32_t argumentCount = 0;
    Value resultRegister{};
    // The machine's own records of the runs in progress: callFrames up to
    // callTop (the size of callFrames is only their room). The running
    // invocation keeps its own top and writes it here before a host call;
    // an invocation that ends sets it to its caller's top, null at the
    // outermost.
    std::vector<CallFrame> callFrames;
    const CallFrame* callTop = nullptr;
    // Rises whenever a data area grows or callFrames moves: a run back
    // from a host call compares it with the count it last saw instead of
    // looking at each.
    uint32_t layoutChanges = 0;
    std::vector<JumpRecord> jumpRecords;
    std::vector<FrameBlock> openFrameBlocks;
    uint32_t frameSerials = 0;
    uint32_t jumpIds = 0;
    // Raised by requestScriptAttention, from any thread; the dispatch
    // table follows it (attention.h).
    std::atomic<uint32_t> attention{0};
};

// Runs the environment's current CodeBlock from its first instruction.
// Returns false when the run did not start or ended by a fault.
bool runCode();

// True while the machine will come back to `code`: it is the code of a
// live call record (a caller, or code out on a host call at some depth).
// Such code is retired rather than freed (freeCodeBlock, code.h).
bool codeInUse(const Instruction* code);

// Frees the value stacks of the depths not in use (all of them when no
// run is in progress).
void freeVmStacks();

// The contact shown with an unassigned opcode.
extern const char* const kCompilationErrorContact;
