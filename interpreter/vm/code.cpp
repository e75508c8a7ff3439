/*
 * Builds, checks, joins and frees the instruction arrays that the machine runs. Emitting appends
 * to a block and clears its validated mark; validation turns bad instructions into markers, closes
 * the block and picks the dispatch numbers. Appending keeps the mark only when both blocks had it.
 * Changes made here also move a shared generation counter on, so that checks cached at call sites
 * lapse. A capture may follow one array through growth, appends and freeing, so whatever moves or
 * frees an array has to keep the capture's header in step.
 */
#include "interpreter/vm/code.h"

#include <algorithm>
#include <cstring>

#include "interpreter/vm/combine.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/state.h"

#include <vector>

namespace {

bool isAssigned(int32_t opcode)
{
    return opcodeInfo(opcode).name != nullptr;
}

// A unit whose code cannot grow fails: the instructions it could not write
// are missing from it.
bool noRoomForCode()
{
    frontError("Not enough memory to compile the script");
    return false;
}

// Room for `count` instructions, the array rounded up to whole steps. It
// grows by half its size at least, so long code is not copied over and over.
bool reserveCode(CodeBlock* block, int32_t count)
{
    // With no array yet, a first instruction gives a capacity of 5; at 5, a sixth asks for max(6,
    // 7) = 7, rounded up to 10. A request above 1 << 26 slots is refused before anything changes.
    if (count <= block->capacity) return true;
    int64_t wanted = std::max<int64_t>(count, int64_t(block->capacity) + block->capacity / 2);
    if (wanted > (1 << 26)) return noRoomForCode();
    int32_t capacity = static_cast<int32_t>((wanted + kCodeGrowStep - 1) / kCodeGrowStep * kCodeGrowStep);
    Instruction* const old = block->code;
    auto* code = static_cast<Instruction*>(
        trackedReallocHost(block->code, 4, static_cast<size_t>(capacity) * sizeof(Instruction)));
    if (!code) return noRoomForCode();
    // The capture follows its array wherever it moves, through any block
    // that holds it.
    if (old && old == interp->code.capture.header.code) {
        interp->code.capture.header.code = code;
        interp->code.capture.header.capacity = capacity;
    }
    block->code = code;
    block->capacity = capacity;
    return true;
}

bool appendJumps(JumpList* to, const JumpList& from, int32_t shift)
{
    for (int32_t k = 0; k < from.count; ++k)
        if (!pushJump(to, from.positions[k] + shift)) return false;
    return true;
}

bool endsFlow(int32_t opcode)
{
    return opcode == op::HALT || opcode == op::RETURN || opcode == op::JUMP || opcode == op::SWITCH ||
           opcode == op::LONGJMP;
}

bool jumpInRange(int32_t from, int32_t offset, int32_t count)
{
    // The 64-bit sum keeps a far offset from wrapping round into the block. From slot 6 an offset
    // of -6 gives 0 and passes, while -7 gives -1 and fails.
    int64_t to = int64_t(from) + offset;
    return to >= 0 && to < count;
}

void markUnassigned(Instruction& insn)
{
    insn.operand2.i = insn.opcode;
    insn.opcode = kUnassignedMarker;
}

void freeInstructions(CodeBlock* block)
{
    for (int32_t k = 0; k < block->count; ++k)
        if (block->code[k].opcode == op::SWITCH && block->code[k].operand.table) {
            auto* table = const_cast<CaseTable*>(block->code[k].operand.table);
            trackedFreeHost(table->entries);
            trackedFreeHost(table);
        }
    trackedFreeHost(block->code);
}

void freeJumps(JumpList* list)
{
    trackedFreeHost(list->positions);
    *list = JumpList{};
}

void followCapture(CodeBlock* block)
{
    if (block == interp->code.capture.block) interp->code.capture.header = *block;
}

}  // namespace

const OpcodeInfo& opcodeInfo(int32_t opcode)
{
    static const OpcodeInfo unassigned{nullptr, OpFamily::Control, OpOperand::None};
    struct Table {
        OpcodeInfo rows[kOpcodeTableSize];
        Table()
        {
            // Each row starts as unassigned, so the numbers that VEK_OPCODES leaves out keep a
            // null name. `unassigned` has to be declared before `table`, because building the
            // table reads it.
            for (OpcodeInfo& r : rows) r = unassigned;
#define VEK_OPCODE_ROW(n, name, family, operand) rows[n] = {#name, OpFamily::family, OpOperand::operand};
            VEK_OPCODES(VEK_OPCODE_ROW)
#undef VEK_OPCODE_ROW
        }
    };
    static const Table table;
    return opcode >= 0 && opcode < kOpcodeTableSize ? table.rows[opcode] : unassigned;
}

void noteCodeChange()
{
    // Stopping at the top value instead of wrapping keeps an old generation, or the 0 that means
    // never checked, from coming round and matching again.
    if (interp->code.generation != kNoCallCache) ++interp->code.generation;
}

const char* opcodeName(int32_t opcode)
{
    return opcodeInfo(opcode).name;
}

int32_t emitInstruction(Value operand, CodeBlock* block, int32_t opcode, int32_t ext)
{
    if (block->count == block->capacity && !reserveCode(block, block->count + 1)) return -1;
    Instruction& insn = block->code[block->count];
    insn = Instruction{};
    insn.opcode = opcode;
    insn.ext = ext;
    insn.operand = operand;
    insn.line = static_cast<uint16_t>(currentInputLine());
    if (!isAssigned(opcode)) markUnassigned(insn);
    int32_t position = block->count++;
    block->validated = false;
    noteCodeChange();
    if (interp->code.capture.active && !interp->code.capture.block && !interp->code.capture.header.code)
        interp->code.capture.block = block;
    followCapture(block);
    return position;
}

void validateCode(CodeBlock* block)
{
    // Control never runs off the end: a block whose last instruction can
    // fall through gets a closing HALT.
    if (block->count > 0 && !endsFlow(block->code[block->count - 1].opcode)) {
        Value none{};
        if (emitInstruction(none, block, op::HALT, 0) < 0) block->count = 0;  // cannot be run safely
    }
    // Read after the closing HALT is in, so a jump to that slot counts as inside the block.
    // Nothing in the loop emits, so references into the array stay good.
    const int32_t n = block->count;
    for (int32_t k = 0; k < n; ++k) {
        Instruction& insn = block->code[k];
        if (insn.opcode == kUnassignedMarker) continue;
        const OpcodeInfo& info = opcodeInfo(insn.opcode);
        // A fused instruction's group is followed by an instruction, and its
        // jump counts from the group's last slot.
        const int32_t last = k + opcodeWidth(insn.opcode) - 1;
        // For a group of width 3 at slot 4, `last` is 6 and slot 7 must exist; a jump offset of 2
        // in it leads to slot 8.
        if (!info.name || (last > k && last + 1 >= n)) {
            markUnassigned(insn);
        } else if (info.operand == OpOperand::Cell) {
            if (insn.ext < 0 || insn.ext > 2) insn.ext = kNoDataArea;
        } else if (info.operand == OpOperand::Jump) {
            if (!jumpInRange(last, insn.operand.i, n)) markUnassigned(insn);
        } else if (insn.opcode == op::SWITCH) {
            const CaseTable* t = insn.operand.table;
            // Offsets count from the SWITCH itself. Case c has its offset at entries[2 + 2 * c],
            // so case 1 is checked at entries[4].
            bool good = t && t->count >= 0 && jumpInRange(k, t->entries[0].i, n);
            for (int32_t c = 0; good && c < t->count; ++c) good = jumpInRange(k, t->entries[2 + 2 * c].i, n);
            if (!good) markUnassigned(insn);
        }
    }
    // An unassigned last instruction would fall through.
    if (n > 0 && block->code[n - 1].opcode == kUnassignedMarker) {
        // This happens when the loop has just marked a closing jump or SWITCH, which the first
        // test took as ending the flow.
        Value none{};
        if (emitInstruction(none, block, op::HALT, 0) < 0) block->count = 0;
    }
    // Choosing comes after the marking, because combined runs are recognised by opcode and may
    // look across a jump without testing its range again. The validated mark is set last, since
    // emitInstruction clears it.
    chooseDispatch(block);
    block->validated = true;
    noteCodeChange();
}

bool pushJump(JumpList* list, int32_t position)
{
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity ? list->capacity * 2 : 8;
        auto* p = static_cast<int32_t*>(trackedReallocHost(list->positions, 5, capacity * sizeof(int32_t)));
        if (!p) return false;
        list->positions = p;
        list->capacity = capacity;
    }
    list->positions[list->count++] = position;
    return true;
}

bool appendCode(CodeBlock* head, const CodeBlock* tail)
{
    if (!reserveCode(head, head->count + tail->count)) return false;
    if (tail->count) std::memcpy(head->code + head->count, tail->code, tail->count * sizeof(Instruction));
    // Jump and SWITCH offsets are relative, so the copied instructions need no change; only the
    // pending lists hold absolute positions. With 7 instructions in head, a tail break at 2
    // becomes 9.
    int32_t shift = head->count;
    head->count += tail->count;
    head->validated = head->validated && tail->validated;
    // The tail's choices looked at the tail alone.
    if (head->validated) chooseDispatch(head);
    noteCodeChange();
    if (tail == interp->code.capture.block || (tail->code && tail->code == interp->code.capture.header.code)) {
        interp->code.capture.block = head;
        interp->code.capture.header = *head;
    }
    followCapture(head);
    return appendJumps(&head->breaks, tail->breaks, shift) && appendJumps(&head->continues, tail->continues, shift);
}

bool appendAndFreeCode(CodeBlock* head, CodeBlock* tail)
{
    bool ok = appendCode(head, tail);
    // The case tables now belong to head's copies of the instructions.
    trackedFreeHost(tail->code);
    tail->code = nullptr;
    tail->count = tail->capacity = 0;
    noteCodeChange();
    freeJumps(&tail->breaks);
    freeJumps(&tail->continues);
    return ok;
}

void freeCodeBlock(CodeBlock* block)
{
    if (block == interp->code.capture.block) interp->code.capture.block = nullptr;
    // This test comes before the in-use one: a captured array passes to the capture, and clearing
    // `code` here keeps the branches below from retiring or freeing it as well.
    if (block->code && block->code == interp->code.capture.header.code) {
        interp->code.capture.owned = true;
        block->code = nullptr;
        block->count = 0;
    }
    if (block->code && codeInUse(block->code)) {
        // The count is kept with the array so that freeInstructions can find the case tables
        // later; the jump lists are not needed and go now.
        CodeBlock kept{};
        kept.code = block->code;
        kept.count = block->count;
        interp->code.retired.push_back(kept);
    } else if (block->code) {
        freeInstructions(block);
    }
    block->code = nullptr;
    block->count = block->capacity = 0;
    block->validated = false;
    noteCodeChange();
    freeJumps(&block->breaks);
    freeJumps(&block->continues);
}

void freeRetiredCode()
{
    for (CodeBlock& b : interp->code.retired) freeInstructions(&b);
    interp->code.retired.clear();
}

// Three cases need 2 * 3 + 1 = 7 values, and a count of 0 still gets one for the default offset.
// The result is null for a count below 0 or above 1 << 24, and when either allocation fails.
CaseTable* newCaseTable(int32_t count)
{
    if (count < 0 || count > (1 << 24)) return nullptr;
    auto* table = static_cast<CaseTable*>(trackedAllocHost(sizeof(CaseTable), 6));
    if (!table) return nullptr;
    table->entries = static_cast<Value*>(trackedAllocHost((2 * static_cast<size_t>(count) + 1) * sizeof(Value), 6));
    if (!table->entries) {
        trackedFreeHost(table);
        return nullptr;
    }
    table->count = count;
    return table;
}
