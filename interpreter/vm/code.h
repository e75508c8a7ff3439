// Instructions and code blocks. Code lives in host memory, out of the
// scripts' reach, so it is validated once, when it is made.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/opcodes.h"
#include "interpreter/vm/values.h"

struct Instruction {
    int32_t opcode;  // 400..917 once validated, else an unassigned number
    int32_t ext;     // data area, byte count, float kind or keep-result flag
    Value operand;
    Value operand2;     // fused instructions
    uint16_t line;      // source line
    uint16_t dispatch;  // what the machine runs here: the opcode, or a
                        // combined instruction (set by validateCode)
    // The callee push of a combined call: the code generation at which its
    // callee last passed the call's checks, 0 for never. The machine
    // writes it as it runs; it holds only while the generation is the same.
    mutable uint32_t calleeChecked;
};

// The table of a SWITCH: entries[0].i is the default offset, then pairs of
// (case value, offset) in entries[1..2*count].
struct CaseTable {
    int32_t count;
    Value* entries;
};

// Jump positions waiting to be patched (break and continue).
struct JumpList {
    int32_t* positions = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct CodeBlock {
    int32_t count = 0;
    int32_t capacity = 0;
    Instruction* code = nullptr;
    const char* unitName = nullptr;  // interned
    JumpList breaks;
    JumpList continues;
    int32_t spare = 0;
    CodeBlock* enclosing = nullptr;  // saved while a nested text is compiled
    bool validated = false;          // every opcode checked
};

constexpr int32_t kCodeGrowStep = 5;

// The instruction at a position that emitInstruction gave, or null for one
// it could not emit: what patches an emitted instruction goes through here.
inline Instruction* instructionAt(CodeBlock& block, int32_t position)
{
    return position >= 0 && position < block.count ? &block.code[position] : nullptr;
}

// Appends one instruction with the current input line; returns its position
// or -1 when the code array cannot grow (which reports a compile error).
int32_t emitInstruction(Value operand, CodeBlock* block, int32_t opcode, int32_t ext);
inline int32_t emitInstruction(int32_t operand, CodeBlock* block, int32_t opcode, int32_t ext)
{
    Value v{};
    v.i = operand;
    return emitInstruction(v, block, opcode, ext);
}

// Rewrites every opcode outside the instruction table's range, and every
// jump whose target lies outside the block, into the unassigned marker
// (keeping the number in operand2 for the message); gives a data area
// outside 0..2 the empty area 3; closes the block with HALT when its last
// instruction could fall through; chooses each slot's dispatch number;
// marks the block validated. Code written other than by emitInstruction
// must pass through here before it runs; runCode does so when needed.
void validateCode(CodeBlock* block);
constexpr int32_t kUnassignedMarker = 0;
constexpr int32_t kNoDataArea = 3;

// Joins `tail` onto `head`; tail's pending jumps move with their positions
// shifted. appendAndFreeCode also frees tail's arrays.
bool appendCode(CodeBlock* head, const CodeBlock* tail);
bool appendAndFreeCode(CodeBlock* head, CodeBlock* tail);

bool pushJump(JumpList* list, int32_t position);

// The lifetime of instruction arrays has one owner, here. The machine's own
// records say which arrays it will come back to (codeInUse, vm.h): the
// callers' code of the interpreted calls in progress and the code that is
// out on a host call.

// Frees the instruction array, its case tables and the jump lists. An
// array in use is kept (retired) until freeRetiredCode, which the machine
// calls when its outermost run ends.
void freeCodeBlock(CodeBlock* block);
void freeRetiredCode();

// A case table in tracked host memory, owned by the code that uses it.
CaseTable* newCaseTable(int32_t count);

// "NAME" of an opcode, or null for an unassigned number.
const char* opcodeName(int32_t opcode);

// Code capture: while `active`, the first block that receives an
// instruction is followed through emits and appends, and the latest header
// is kept in `header`. Freeing the captured array hands it to the capture
// instead, so the array has exactly one owner until the host takes it.
struct CodeCapture {
    bool active = false;
    CodeBlock* block = nullptr;
    CodeBlock header;
    bool owned = false;  // the capture itself holds the array
};

// Counts the changes that can alter what a call of a script function
// reaches: code emitted, appended, optimised, validated or freed, a
// function's code set, let go or restored, a function slot taken or
// released. At kNoCallCache it stops, and no call site's cached checks hold
// any more.
constexpr uint32_t kNoCallCache = UINT32_MAX;
void noteCodeChange();

struct CodeState {
    CodeCapture capture;
    // Arrays freed while in use, kept until the outermost run ends.
    std::vector<CodeBlock> retired;
    uint32_t generation = 1;  // noteCodeChange
};
