#include "interpreter/vm/vm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "interpreter/vm/attention.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/state.h"

const char* const kCompilationErrorContact = "the author of this game.";

namespace {

constexpr uint32_t kJumpBufferWords = 7;

// The return offset of an invocation's first record: no R lies there, so
// its RETURN is the one at stack index 0 (or damaged code).
constexpr uint32_t kNoReturn = UINT32_MAX;
// Set in the return offset of a record whose run has made jump records, so
// that only its RETURN looks for them. No offset reaches it: the stack
// ends far below 2 GiB.
constexpr uint32_t kHasJumpRecords = 0x80000000u;

// Room for the call record at `index`; the records may move.
void roomForCall(std::vector<CallFrame>& frames, size_t index)
{
    if (index < frames.size()) return;
    frames.resize(std::max(index + 1, frames.size() * 2 + 16));
    ++interp->vm.layoutChanges;
}

bool ensureStack(int32_t depth, uint64_t cells)
{
    if (cells <= interp->vm.stackCapacity[depth] && interp->vm.stacks[depth]) return true;
    uint64_t capacity = interp->vm.stackCapacity[depth] ? interp->vm.stackCapacity[depth] : kStackCellsStep;
    while (capacity < cells) capacity += kStackCellsStep;
    if (capacity > (1u << 22)) return false;  // 100 MB: a runaway recursion stops here
    auto* stack =
        static_cast<StackCell*>(trackedReallocHost(interp->vm.stacks[depth], 8, capacity * sizeof(StackCell)));
    if (!stack) return false;
    // Stacks outlive the units whose runs made them; only freeVmStacks
    // lets them go.
    setMemoryMark(stack, kMarkPermanent);
    if (!interp->vm.stacks[depth]) ++interp->vm.stackCount;
    interp->vm.stacks[depth] = stack;
    interp->vm.stackCapacity[depth] = static_cast<uint32_t>(capacity);
    return true;
}

// Frees a block ALLOC_VAR opened; any other block (the cell is
// script-writable) is left alone.
void freeFrameBlock(ScriptAddress block)
{
    for (size_t k = interp->vm.openFrameBlocks.size(); k-- > 0;)
        if (interp->vm.openFrameBlocks[k].block == block) {
            trackedFreeAt(block, interp->vm.openFrameBlocks[k].item);
            interp->vm.openFrameBlocks.erase(interp->vm.openFrameBlocks.begin() + static_cast<long>(k));
            return;
        }
}

int32_t d2i(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;  // NaN too
    return static_cast<int32_t>(d);
}

// Long targets, unsigned long among them, take the low word of the
// truncation in 64 bits; beyond that range (and for NaN) the word is
// INT32_MIN as for D2I.
int32_t d2l(double d)
{
    if (!(d > -9.2e18 && d < 9.2e18)) return INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

void stackGrowthRefused()
{
    interp->settings.messageSink("Stack overflow: the value stack cannot grow any further\n");
}

void divisionByZero()
{
    interp->settings.messageSink("Illegal division by zero");
}

// The instructions that write the data cell they name.
bool writesCell(int32_t opcode)
{
    return (opcode >= op::STORE_VAR_C && opcode <= op::STORE_VAR_D) || opcode == op::ALLOC_VAR ||
           opcode == op::FREE_VAR;
}

// Slow path of a failed access check: the message for the first rule the
// access breaks.
void accessFault(uint32_t size, bool write, const SafePointer& p)
{
    const char* kind = write ? "WRITE" : "READ";
    const char* what;
    if (!interp->space.isAccessible(p.address, size))
        what = " error in invalid memory area\n";
    else if (static_cast<uint64_t>(p.address) + size > p.end)
        what = " attempted beyond allowed access area\n";
    else
        what = " attempted before allowed access area\n";
    char text[64];
    std::strcpy(text, kind);
    std::strcat(text, what);
    interp->settings.messageSink(text);
}

// Moves one 32-bit word. The empty asm keeps the compiler from joining
// neighbouring moves into wider loads (copyValue).
inline void moveWord(uint8_t* to, const uint8_t* from)
{
    uint32_t w;
    std::memcpy(&w, from, 4);
    asm("" : "+r"(w));
    std::memcpy(to, &w, 4);
}
// A value moved between cells. Cells are often written in part just before
// they are copied (the word of an int, two of a double), and a load wider
// than the store it reads waits for that store to reach the cache; so the
// copy reads one word at a time, never wider than any write. On the value
// stack only the value counts: no one reads a stack cell's type word.
inline void copyValue(Value& to, const Value& from)
{
    static_assert(sizeof(Value) == 16, "four words");
    uint8_t* t = reinterpret_cast<uint8_t*>(&to);
    const uint8_t* f = reinterpret_cast<const uint8_t*>(&from);
    moveWord(t, f);
    moveWord(t + 4, f + 4);
    moveWord(t + 8, f + 8);
    moveWord(t + 12, f + 12);
}

template <typename T> inline T loadAt(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> inline void storeAt(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

inline bool accessOk(const ScriptSpace& space, uint32_t size, const SafePointer& p)
{
    return p.address >= p.start && static_cast<uint64_t>(p.address) + size <= p.end &&
           space.isAccessible(p.address, size);
}

}  // namespace

// The machine's answer to a raised attention flag: whether the runs in
// progress end. The flag is lowered before the host is asked, so that a
// request raised meanwhile is not lost, and raised again when they end.
static bool runsAreToEnd(InterpreterState* state)
{
    lowerScriptAttention();
    if (!state->settings.stopProbe || !state->settings.stopProbe()) return false;
    requestScriptAttention();
    return true;
}

void freeVmStacks()
{
    for (int32_t d = interp->vm.nestingDepth; d < kMaxNestingDepth; ++d)
        if (interp->vm.stacks[d]) {
            trackedFreeHost(interp->vm.stacks[d]);
            interp->vm.stacks[d] = nullptr;
            interp->vm.stackCapacity[d] = 0;
            --interp->vm.stackCount;
        }
}

bool codeInUse(const Instruction* code)
{
    const VmState& vm = interp->vm;
    if (vm.callTop)
        for (const CallFrame* f = vm.callFrames.data(); f <= vm.callTop; ++f)
            if (f->base == code) return true;
    return false;
}

bool runCode()
{
    // The state through locals: a store through a script pointer could
    // alias the global pointer and make every use load it again.
    InterpreterState* const state = interp;
    VmState& vmState = state->vm;
    const ScriptSpace& space = state->space;
    std::vector<CallFrame>& callFrames = vmState.callFrames;
    std::vector<JumpRecord>& jumpRecords = vmState.jumpRecords;
    std::vector<FrameBlock>& openFrameBlocks = vmState.openFrameBlocks;
    InterpreterEnv* env = state->env;
    if (!env) return false;
    if (vmState.nestingDepth >= kMaxNestingDepth) {
        reportError("Some thing in your code can be caused a loop and game can't execute right");
        return false;
    }
    const int32_t depth = vmState.nestingDepth;
    if (!ensureStack(depth, kStackCellsStep)) {
        stackGrowthRefused();
        return false;
    }
    CodeBlock* block = &env->code;
    if (!block->validated) validateCode(block);
    if (block->count == 0) return false;

    static bool labelsReady = false;
    if (!labelsReady) {
        static void* labels[kDispatchTableSize];
        for (void*& l : labels) l = &&L_unassigned;
#define VEK_OPCODE_LABEL(n, name, family, operand) labels[n] = &&L_##name;
        VEK_OPCODES(VEK_OPCODE_LABEL)
#undef VEK_OPCODE_LABEL
#define VEK_COMBINED_LABEL(name) labels[combined::name] = &&C_##name;
        VEK_COMBINED(VEK_COMBINED_LABEL)
#undef VEK_COMBINED_LABEL
#define VEK_FRAME_FORM_LABEL(name) labels[combined::name + kFrameFormShift] = &&F_##name;
        VEK_COMBINED_VARIABLES(VEK_FRAME_FORM_LABEL)
#undef VEK_FRAME_FORM_LABEL
        installDispatchHandlers(labels, &&attention);
        labelsReady = true;
    }

    // What every way out puts back.
    const uint32_t entryLocalTop = env->locals.top;
    const size_t entryCalls = vmState.callTop ? size_t(vmState.callTop - callFrames.data()) + 1 : 0;
    const size_t entryJumps = jumpRecords.size();
    size_t jumps = 0;  // jump records this invocation made
    const size_t entryBlocks = openFrameBlocks.size();

    StackCell* S = vmState.stacks[depth];
    StackCell* stackEnd = S + vmState.stackCapacity[depth];
    S[0] = StackCell{};
    S[0].value.d = 0.0;
    vmState.nestingDepth = depth + 1;
    // The running function is the top record, cur; this invocation's
    // records lie from `first` (by index: the array moves when it grows,
    // or when a nested invocation grows it during a host call).
    roomForCall(callFrames, entryCalls);
    CallFrame* frames = callFrames.data();
    CallFrame* framesEnd = frames + callFrames.size();
    CallFrame* cur = frames + entryCalls;
    *cur = {block->code, nullptr, env->locals.top, env->locals.top, kNoReturn, -1, 0, 0};
#define FIRST_RECORD (frames + entryCalls)
    const Instruction* ip = block->code;
    StackCell* sp = S;  // the top cell, R
    bool ok = true;
    int32_t pushExt = 0;  // PUSH_ARG's ext, also set by the fused form
    uint8_t* const mem = static_cast<uint8_t*>(state->space.host(0));
    StackCell* const globalCells = env->globals.cells();
    StackCell* const localCells = env->locals.cells();
    const ScriptAddress globalBase = env->globals.region->base;
    const ScriptAddress localBase = env->locals.region->base;
    // The cells variable instructions reach, by ext: cell n of area e lies
    // at areaBase[e] + 24 n and must lie in [areaLow[e], areaLow[e] +
    // areaBytes[e]). Set again whenever the frame moves or an area grows.
    // One array per field, so that the ext indexes each without scaling.
    uintptr_t areaBase[4] = {}, areaLow[4] = {}, areaBytes[4] = {};
    const uintptr_t argumentCells = reinterpret_cast<uintptr_t>(state->space.host(vmState.argumentPointer));
    const bool hasArgumentCells = vmState.argumentPointer != 0;
    // The layout count the areas were last set at: the cells themselves
    // never move, so a host call that grew neither area and moved no
    // records leaves them as they are.
    uint32_t layoutSeen = 0;
    auto setAreas = [&] {
        layoutSeen = vmState.layoutChanges;
        uintptr_t g = reinterpret_cast<uintptr_t>(globalCells), l = reinterpret_cast<uintptr_t>(localCells);
        uintptr_t gBytes = uintptr_t(env->globals.capacity) * 24, lBytes = uintptr_t(env->locals.capacity) * 24;
        areaBase[0] = areaLow[0] = g;
        areaBytes[0] = gBytes;
        areaBase[1] = l + uintptr_t(cur->frame) * 24;
        areaLow[1] = areaLow[2] = l;
        areaBytes[1] = lBytes;
        areaBase[2] = argumentCells;
        areaBytes[2] = hasArgumentCells ? lBytes : 0;
    };
    setAreas();
    // Calls and returns move only the frame.
    auto setFrame = [&] { areaBase[1] = reinterpret_cast<uintptr_t>(localCells) + uintptr_t(cur->frame) * 24; };

#define TOP (*sp)
#define LEFT (sp[-1])
#define A static_cast<int32_t>(sp - S)
// True when the cell n (a positive constant) above the top lies inside
// the stack. The top never lies below the stack's first cell: every
// instruction that lowers it checks that first.
#define HAS_CELL(n) (sp + (n) < stackEnd)
// Makes room for `cells` cells at this depth; the stack may move.
#define GROW_STACK(cells)                                                                                              \
    do {                                                                                                               \
        int32_t at_ = A;                                                                                               \
        if (!ensureStack(depth, (cells))) goto growth_fault;                                                           \
        S = vmState.stacks[depth];                                                                                     \
        stackEnd = S + vmState.stackCapacity[depth];                                                                   \
        sp = S + at_;                                                                                                  \
    } while (0)
// Moves the stack index by n, making room as GROW does: the cell above
// the new top must exist too.
#define GROW_BY(n)                                                                                                     \
    do {                                                                                                               \
        const int64_t by_ = (n);                                                                                       \
        const uintptr_t to_ = uintptr_t(sp) + intptr_t(by_) * intptr_t(sizeof(StackCell));                             \
        if (__builtin_expect(to_ - uintptr_t(S) < uintptr_t(stackEnd) - uintptr_t(S) - sizeof(StackCell), 1)) {        \
            sp = reinterpret_cast<StackCell*>(to_);                                                                    \
        } else {                                                                                                       \
            const int64_t index_ = int64_t(A) + by_;                                                                   \
            if (index_ < 0) goto stack_fault;                                                                          \
            GROW_STACK(uint64_t(index_) + 2);                                                                          \
            sp = S + index_;                                                                                           \
        }                                                                                                              \
    } while (0)
#define DISPATCH() goto* dispatchTable[ip->dispatch].load(std::memory_order_relaxed)
// A combined instruction whose run would not go through as a whole: its
// first slot runs as itself.
#define PLAIN() goto* dispatchTable[ip->opcode].load(std::memory_order_relaxed)
#define NEXT()                                                                                                         \
    do {                                                                                                               \
        ++ip;                                                                                                          \
        DISPATCH();                                                                                                    \
    } while (0)
#define JUMP_BY(n)                                                                                                     \
    do {                                                                                                               \
        ip += (n);                                                                                                     \
        DISPATCH();                                                                                                    \
    } while (0)
#define NEED_L()                                                                                                       \
    if (__builtin_expect(sp <= S, 0)) goto stack_fault
#define BINARY(expr)                                                                                                   \
    NEED_L();                                                                                                          \
    expr;                                                                                                              \
    --sp;                                                                                                              \
    NEXT()
#define CHECK_ACCESS(size, write, ptr)                                                                                 \
    if (__builtin_expect(!accessOk(space, (size), (ptr)), 0)) {                                                        \
        accessFault((size), (write), (ptr));                                                                           \
        goto fault;                                                                                                    \
    }
// Script memory may be read and written at any alignment.
#define LOAD(T, address) loadAt<T>(mem + (address))
#define STORE(T, address, v) storeAt<T>(mem + (address), (v))
// The data cell an instruction names: global (ext 0), local frame (1),
// argument cells (2) or none (3), bounds-checked against its area.
#define CELL_OF(cellVar, insn, outside)                                                                                \
    StackCell* cellVar;                                                                                                \
    {                                                                                                                  \
        const Instruction& insn_ = (insn);                                                                             \
        const int32_t area_ = insn_.ext;                                                                               \
        uintptr_t at_ = areaBase[area_] + static_cast<intptr_t>(insn_.operand.i) * 24;                                 \
        if (__builtin_expect(at_ - areaLow[area_] >= areaBytes[area_], 0)) outside;                                    \
        cellVar = reinterpret_cast<StackCell*>(at_);                                                                   \
    }
#define VAR(cellVar) CELL_OF(cellVar, *ip, goto cell_fault)
// The variable of the instruction k slots on, for a combined instruction.
#define VAR_AT(cellVar, k) CELL_OF(cellVar, ip[k], PLAIN())
#define CELL_ADDRESS(cellPtr)                                                                                          \
    ((cellPtr) >= localCells ? localBase + uint32_t((cellPtr)-localCells) * 24u                                        \
                             : globalBase + uint32_t((cellPtr)-globalCells) * 24u)

    DISPATCH();

L_unassigned:
    sendMessage("Compilation error (%ld). Please, contact %s",
                static_cast<long>(ip->opcode ? ip->opcode : ip->operand2.i), kCompilationErrorContact);
    NEXT();

    // ---- control
L_HALT:
    TOP.typeWord = ip->operand.u;
    vmState.resultRegister = TOP.value;
    goto done;
L_GROW:
    GROW_BY(ip->operand.i);
    NEXT();
L_SETJMP : {
    SafePointer b = TOP.value.p;
    CHECK_ACCESS(kJumpBufferWords * 4, true, b);
    int32_t index = static_cast<int32_t>(ip - cur->base);
    if (!cur->serial) cur->serial = ++vmState.frameSerials;
    JumpRecord* record = nullptr;
    for (size_t k = entryJumps; k < jumpRecords.size(); ++k)
        if (jumpRecords[k].base == cur->base && jumpRecords[k].index == index &&
            jumpRecords[k].frameSerial == cur->serial)
            record = &jumpRecords[k];
    if (!record) {
        jumpRecords.push_back({++vmState.jumpIds, cur->base, index, 0, 0, cur->serial});
        record = &jumpRecords.back();
        ++jumps;
        cur->returnOffset |= kHasJumpRecords;
    }
    record->a = A;
    record->localTop = env->locals.top;
    uint32_t words[kJumpBufferWords] = {record->id, uint32_t(A), env->locals.top, cur->frame, 0, 0, cur->frame};
    std::memcpy(mem + b.address, words, sizeof words);
    TOP.value.i = 0;
    NEXT();
}
L_LONGJMP : {
    int32_t v = sp[1].value.i;
    SafePointer b = TOP.value.p;
    b.address -= static_cast<uint32_t>(v);
    CHECK_ACCESS(4, false, b);
    uint32_t id = LOAD(uint32_t, b.address);
    const JumpRecord* record = nullptr;
    for (size_t k = entryJumps; k < jumpRecords.size(); ++k)
        if (jumpRecords[k].id == id) record = &jumpRecords[k];
    if (!record) goto jump_fault;
    // Unwind to the frame of the SETJMP.
    while (cur->serial != record->frameSerial) {
        if (cur == FIRST_RECORD) goto jump_fault;
        --cur;
    }
    env->locals.top = record->localTop;
    setFrame();
    sp = S + record->a;
    sp->value.i = v ? v : 1;
    cur->frameArray = -1;
    ip = record->base + record->index + 1;
    DISPATCH();
}
L_SWITCH : {
    const CaseTable* t = ip->operand.table;
    int32_t x = TOP.value.i;
    for (int32_t k = 0; k < t->count; ++k)
        if (t->entries[1 + 2 * k].i == x) JUMP_BY(t->entries[2 + 2 * k].i);
    JUMP_BY(t->entries[0].i);
}
L_JUMP:
    JUMP_BY(ip->operand.i);
L_JUMP_IF_FALSE_I:
L_JUMP_IF_FALSE_L:
L_JUMP_IF_FALSE_P:
L_JUMP_IF_ZERO:
    if (TOP.value.i == 0) JUMP_BY(ip->operand.i);
    TOP.value.i = 1;
    NEXT();
L_JUMP_IF_FALSE_D:
    if (TOP.value.d == 0.0) {
        TOP.value.i = 0;
        JUMP_BY(ip->operand.i);
    }
    TOP.value.i = 1;
    NEXT();
L_JUMP_IF_TRUE_I:
L_JUMP_IF_TRUE_L:
L_JUMP_IF_TRUE_P:
L_JUMP_IF_NONZERO:
    if (TOP.value.i != 0) {
        TOP.value.i = 1;
        JUMP_BY(ip->operand.i);
    }
    NEXT();
L_JUMP_IF_TRUE_D:
    if (TOP.value.d != 0.0) {
        TOP.value.i = 1;
        JUMP_BY(ip->operand.i);
    }
    TOP.value.i = 0;
    NEXT();
L_DUP : {
    int64_t from = A, to = from + ip->operand.i;
    if (to < 0) goto stack_fault;
    const int64_t capacity = stackEnd - S;
    if (to + 2 >= capacity || from + 2 >= capacity) GROW_STACK(uint64_t(to > from ? to : from) + 3);
    copyValue(sp[1].value, TOP.value);
    sp = S + to;
    NEXT();
}
L_ADDR_VAR : {
    VAR(c);
    ScriptAddress at = CELL_ADDRESS(c);
    TOP.value.p = {at, at, at + ip->operand.p.end};
    NEXT();
}
L_INDEX:
    BINARY(LEFT.value.p.address += TOP.value.u * ip->operand.u);

    // ---- variables
L_LOAD_VAR_C : {
    VAR(c);
    TOP.value.i = static_cast<int8_t>(c->value.u);
    NEXT();
}
L_LOAD_VAR_UC : {
    VAR(c);
    TOP.value.i = static_cast<uint8_t>(c->value.u);
    NEXT();
}
L_LOAD_VAR_S : {
    VAR(c);
    TOP.value.i = static_cast<int16_t>(c->value.u);
    NEXT();
}
L_LOAD_VAR_US : {
    VAR(c);
    TOP.value.i = static_cast<uint16_t>(c->value.u);
    NEXT();
}
L_LOAD_VAR_I:
L_LOAD_VAR_U:
L_LOAD_VAR_L:
L_LOAD_VAR_UL:
L_LOAD_VAR_LL : {
    VAR(c);
    TOP.value.u = c->value.u;
    NEXT();
}
L_LOAD_VAR_P : {
    VAR(c);
    TOP.value.p = c->value.p;
    NEXT();
}
L_LOAD_VAR_UP : {
    VAR(c);
    TOP.value.p = unboundedPointer(c->value.u);
    NEXT();
}
L_LOAD_VAR_F : {
    VAR(c);
    TOP.value.d = c->value.f;
    NEXT();
}
L_LOAD_VAR_D : {
    VAR(c);
    TOP.value.d = c->value.d;
    NEXT();
}
L_STORE_VAR_C : {
    VAR(c);
    uint8_t v = static_cast<uint8_t>(TOP.value.u);
    std::memcpy(&c->value, &v, 1);
    NEXT();
}
L_STORE_VAR_S : {
    VAR(c);
    uint16_t v = static_cast<uint16_t>(TOP.value.u);
    std::memcpy(&c->value, &v, 2);
    NEXT();
}
L_STORE_VAR_I:
L_STORE_VAR_U:
L_STORE_VAR_L:
L_STORE_VAR_UL:
L_STORE_VAR_LL:
L_STORE_VAR_UP : {
    VAR(c);
    c->value.u = TOP.value.u;
    NEXT();
}
L_STORE_VAR_P : {
    VAR(c);
    c->value.p = TOP.value.p;
    NEXT();
}
L_STORE_VAR_F : {
    VAR(c);
    c->value.f = static_cast<float>(TOP.value.d);
    NEXT();
}
L_STORE_VAR_D : {
    VAR(c);
    c->value.d = TOP.value.d;
    NEXT();
}
// Enters the checked callee `target` from the CALL at ip, whose count
// cell is R: its frame starts at the local top `top`, and returning gives
// the caller `callerTop`. The four cells above R are left as they are:
// what the call saves is in the record, which returning takes.
#define ENTER_CALL(target, top, callerTop)                                                                             \
    do {                                                                                                               \
        sp += 5;                                                                                                       \
        *++cur = {(target)->code, ip, (top), (callerTop), uint32_t(uintptr_t(sp) - uintptr_t(S)), -1, 0, 0};           \
        setFrame();                                                                                                    \
        ip = cur->base;                                                                                                \
        DISPATCH();                                                                                                    \
    } while (0)
// Gives R to the caller as the callee's result and goes on after its CALL.
#define LEAVE_CALL()                                                                                                   \
    do {                                                                                                               \
        sp -= 6;                                                                                                       \
        copyValue(sp->value, sp[6].value);                                                                             \
        env->locals.top = cur->callerTop;                                                                              \
        ip = cur->returnTo;                                                                                            \
        --cur;                                                                                                         \
        setFrame();                                                                                                    \
        NEXT();                                                                                                        \
    } while (0)
// RETURN: the common return at once, every other case by return_checked.
// Each handler that returns expands it, so that each return's dispatch is
// a branch of its own, whose targets the processor learns apart.
#define RETURN_TO_CALLER()                                                                                             \
    do {                                                                                                               \
        if (__builtin_expect(uintptr_t(sp) - uintptr_t(S) != cur->returnOffset, 0)) goto return_checked;               \
        LEAVE_CALL();                                                                                                  \
    } while (0)
// R into the next local cell, which must exist; narrowed for a float
// parameter.
#define PUSH_ARGUMENT(narrow)                                                                                          \
    do {                                                                                                               \
        StackCell& cell_ = localCells[env->locals.top++];                                                              \
        copyValue(cell_.value, TOP.value);                                                                             \
        cell_.typeWord = 0;                                                                                            \
        if (narrow) cell_.value.f = static_cast<float>(TOP.value.d);                                                   \
    } while (0)
L_PUSH_ARG:
    pushExt = ip->ext;
push_arg : {
    DataArea& locals = env->locals;
    if (locals.top == locals.capacity) {
        if (!locals.growTo(uint64_t(locals.capacity) + 1)) goto cell_fault;
        setAreas();
    }
    PUSH_ARGUMENT(pushExt == kPushArgFloat);
    NEXT();
}

// Comparisons and logical tests, shared by every family; AS reads a
// cell the way the family sees it.
#define AS_DOUBLE(c) ((c).value.d)
#define AS_SIGNED(c) ((c).value.i)
#define AS_UNSIGNED(c) ((c).value.u)
#define VEK_TESTS(S_, AS)                                                                                              \
    L_LT_##S_ : BINARY(LEFT.value.i = AS(LEFT) < AS(TOP));                                                             \
    L_LE_##S_ : BINARY(LEFT.value.i = AS(LEFT) <= AS(TOP));                                                            \
    L_EQ_##S_ : BINARY(LEFT.value.i = AS(LEFT) == AS(TOP));                                                            \
    L_NE_##S_ : BINARY(LEFT.value.i = AS(LEFT) != AS(TOP));                                                            \
    L_GT_##S_ : BINARY(LEFT.value.i = AS(LEFT) > AS(TOP));                                                             \
    L_GE_##S_ : BINARY(LEFT.value.i = AS(LEFT) >= AS(TOP));                                                            \
    L_LOR_##S_ : BINARY(LEFT.value.i = AS(LEFT) != 0 || AS(TOP) != 0);                                                 \
    L_NOT_##S_ : TOP.value.i = AS(TOP) == 0;                                                                           \
    NEXT();

    // ---- double
L_ADD_IMM_D:
    TOP.value.d += ip->operand.i;
    NEXT();
L_SUB_IMM_D:
    TOP.value.d -= ip->operand.i;
    NEXT();
L_CONST_D:
    TOP.value.d = ip->operand.d;
    NEXT();
L_LOAD_AT_D : {
    CHECK_ACCESS(8, false, TOP.value.p);
    double d;
    std::memcpy(&d, mem + TOP.value.p.address, 8);
    TOP.value.d = d;
    NEXT();
}
L_STORE_AT_D : {
    NEED_L();
    CHECK_ACCESS(8, true, LEFT.value.p);
    std::memcpy(mem + LEFT.value.p.address, &TOP.value.d, 8);
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}
L_NEG_D:
    TOP.value.d = -TOP.value.d;
    NEXT();
L_ADD_D:
    BINARY(LEFT.value.d = LEFT.value.d + TOP.value.d);
L_SUB_D:
    BINARY(LEFT.value.d = LEFT.value.d - TOP.value.d);
L_DIV_D:
    NEED_L();
    if (TOP.value.d == 0.0)
        divisionByZero();
    else
        LEFT.value.d = LEFT.value.d / TOP.value.d;
    --sp;
    NEXT();
L_MUL_D:
    BINARY(LEFT.value.d = LEFT.value.d * TOP.value.d);
    VEK_TESTS(D, AS_DOUBLE)
L_BOOL_D:
    TOP.value.i = TOP.value.d != 0.0;
    NEXT();
L_D2I:
L_D2LL:
    TOP.value.i = d2i(TOP.value.d);
    NEXT();
L_D2L:
    TOP.value.i = d2l(TOP.value.d);
    NEXT();
L_D2F:
    TOP.value.f = static_cast<float>(TOP.value.d);
    NEXT();

    // ---- the integer families: 32-bit words, wrap-around arithmetic;
    // T gives the signedness of division, comparison and right shift.
#define VEK_INT_FAMILY_HANDLERS(S_, T, AS)                                                                             \
    L_ADD_IMM_##S_ : TOP.value.u += ip->operand.u;                                                                     \
    NEXT();                                                                                                            \
    L_SUB_IMM_##S_ : TOP.value.u -= ip->operand.u;                                                                     \
    NEXT();                                                                                                            \
    L_CONST_##S_ : TOP.value.i = ip->operand.i;                                                                        \
    NEXT();                                                                                                            \
    L_LOAD_AT_##S_:                                                                                                    \
    {                                                                                                                  \
        CHECK_ACCESS(4, false, TOP.value.p);                                                                           \
        TOP.value.u = LOAD(uint32_t, TOP.value.p.address);                                                             \
        NEXT();                                                                                                        \
    }                                                                                                                  \
    L_STORE_AT_##S_:                                                                                                   \
    {                                                                                                                  \
        NEED_L();                                                                                                      \
        CHECK_ACCESS(4, true, LEFT.value.p);                                                                           \
        STORE(uint32_t, LEFT.value.p.address, TOP.value.u);                                                            \
        copyValue(LEFT.value, TOP.value);                                                                              \
        --sp;                                                                                                          \
        NEXT();                                                                                                        \
    }                                                                                                                  \
    L_NEG_##S_ : TOP.value.u = 0u - TOP.value.u;                                                                       \
    NEXT();                                                                                                            \
    L_ADD_##S_ : BINARY(LEFT.value.u = LEFT.value.u + TOP.value.u);                                                    \
    L_SUB_##S_ : BINARY(LEFT.value.u = LEFT.value.u - TOP.value.u);                                                    \
    L_MUL_##S_ : BINARY(LEFT.value.u = LEFT.value.u * TOP.value.u);                                                    \
    L_DIV_##S_ : NEED_L();                                                                                             \
    if (TOP.value.u == 0)                                                                                              \
        divisionByZero();                                                                                              \
    else if (T(-1) < 0 && TOP.value.i == -1)                                                                           \
        LEFT.value.u = 0u - LEFT.value.u;                                                                              \
    else                                                                                                               \
        LEFT.value.u = static_cast<uint32_t>(T(LEFT.value.u) / T(TOP.value.u));                                        \
    --sp;                                                                                                              \
    NEXT();                                                                                                            \
    L_MOD_##S_ : NEED_L();                                                                                             \
    if (TOP.value.u == 0)                                                                                              \
        divisionByZero();                                                                                              \
    else if (T(-1) < 0 && TOP.value.i == -1)                                                                           \
        LEFT.value.u = 0;                                                                                              \
    else                                                                                                               \
        LEFT.value.u = static_cast<uint32_t>(T(LEFT.value.u) % T(TOP.value.u));                                        \
    --sp;                                                                                                              \
    NEXT();                                                                                                            \
    VEK_TESTS(S_, AS)                                                                                                  \
    L_AND_##S_ : BINARY(LEFT.value.u &= TOP.value.u);                                                                  \
    L_OR_##S_ : BINARY(LEFT.value.u |= TOP.value.u);                                                                   \
    L_XOR_##S_ : BINARY(LEFT.value.u ^= TOP.value.u);                                                                  \
    L_SHL_##S_ : BINARY(LEFT.value.u <<= (TOP.value.u & 31));                                                          \
    L_SHR_##S_ : BINARY(LEFT.value.u = static_cast<uint32_t>(T(LEFT.value.u) >> (TOP.value.u & 31)));                  \
    L_COMPL_##S_ : TOP.value.u = ~TOP.value.u;                                                                         \
    NEXT();
#define VEK_SIGNED_FAMILY_HANDLERS(S_)                                                                                 \
    VEK_INT_FAMILY_HANDLERS(S_, int32_t, AS_SIGNED) L_BOOL_##S_ : TOP.value.i = TOP.value.u != 0;                      \
    NEXT();

    VEK_SIGNED_FAMILY_HANDLERS(I)
    VEK_INT_FAMILY_HANDLERS(U, uint32_t, AS_UNSIGNED)
    VEK_SIGNED_FAMILY_HANDLERS(L)
    VEK_INT_FAMILY_HANDLERS(UL, uint32_t, AS_UNSIGNED)
    VEK_SIGNED_FAMILY_HANDLERS(LL)

    // ---- conversions. An integer made a pointer is unbounded: its cell's
    // other words are left from earlier values and mean nothing.
L_I2P:
L_U2P:
L_L2P:
L_UL2P:
L_LL2P:
    TOP.value.p = unboundedPointer(TOP.value.u);
    NEXT();
L_I2UC:
    TOP.value.u &= 0xFF;
    NEXT();
L_I2US:
    TOP.value.u &= 0xFFFF;
    NEXT();
L_I2D:
L_L2D:
L_LL2D:
    TOP.value.d = TOP.value.i;
    NEXT();
L_U2D:
L_UL2D:
    TOP.value.d = TOP.value.u;
    NEXT();
L_NOP_I1:
L_NOP_I2:
L_NOP_U1:
L_NOP_U2:
L_NOP_L1:
L_L2LL:
L_NOP_UL1:
L_UL2LL:
L_NOP_LL1:
L_NOP_LL2:
L_NOP_P1:
L_NOP_P2:
L_NOP_M1:
    NEXT();
L_LOAD_AT_P : {
    CHECK_ACCESS(12, false, TOP.value.p);
    SafePointer p;
    std::memcpy(&p, mem + TOP.value.p.address, 12);
    TOP.value.p = p;
    NEXT();
}
L_STORE_AT_P : {
    NEED_L();
    CHECK_ACCESS(12, true, LEFT.value.p);
    std::memcpy(mem + LEFT.value.p.address, &TOP.value.p, 12);
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}

    // ---- pointers (on the address word; start and end never change)
L_ADD_IMM_P:
    TOP.value.p.address += ip->operand.u;
    NEXT();
L_SUB_IMM_P:
    TOP.value.p.address -= ip->operand.u;
    NEXT();
L_CONST_P:
    TOP.value.p = ip->operand.p;
    NEXT();
L_ADD_P:
L_ADD_P2:
    BINARY(LEFT.value.p.address += TOP.value.u);
L_SUB_P:
L_SUB_P2:
    BINARY(LEFT.value.p.address -= TOP.value.u);
    VEK_TESTS(P, AS_UNSIGNED)
L_BOOL_P:
    TOP.value.i = TOP.value.u != 0;
    NEXT();
L_LOAD_AT_UC : {
    CHECK_ACCESS(1, false, TOP.value.p);
    TOP.value.i = LOAD(uint8_t, TOP.value.p.address);
    NEXT();
}
L_LOAD_AT_C : {
    CHECK_ACCESS(1, false, TOP.value.p);
    TOP.value.i = LOAD(int8_t, TOP.value.p.address);
    NEXT();
}
L_STORE_AT_C : {
    NEED_L();
    CHECK_ACCESS(1, true, LEFT.value.p);
    STORE(uint8_t, LEFT.value.p.address, static_cast<uint8_t>(TOP.value.u));
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}
L_SUB_FROM_256:
    TOP.value.i = static_cast<int32_t>(256u - TOP.value.u);
    NEXT();

    // ---- memory, calls and frames
L_LOAD_AT_US : {
    CHECK_ACCESS(2, false, TOP.value.p);
    uint16_t v;
    std::memcpy(&v, mem + TOP.value.p.address, 2);
    TOP.value.i = v;
    NEXT();
}
L_LOAD_AT_S : {
    CHECK_ACCESS(2, false, TOP.value.p);
    int16_t v;
    std::memcpy(&v, mem + TOP.value.p.address, 2);
    TOP.value.i = v;
    NEXT();
}
L_STORE_AT_S : {
    NEED_L();
    CHECK_ACCESS(2, true, LEFT.value.p);
    uint16_t v = static_cast<uint16_t>(TOP.value.u);
    std::memcpy(mem + LEFT.value.p.address, &v, 2);
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}
L_LOAD_AT_F : {
    CHECK_ACCESS(4, false, TOP.value.p);
    float f;
    std::memcpy(&f, mem + TOP.value.p.address, 4);
    TOP.value.d = f;
    NEXT();
}
L_STORE_AT_F : {
    NEED_L();
    CHECK_ACCESS(4, true, LEFT.value.p);
    float f = static_cast<float>(TOP.value.d);
    std::memcpy(mem + LEFT.value.p.address, &f, 4);
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}
L_SET_ARG_TYPE:
    if (env->locals.top > 0) localCells[env->locals.top - 1].typeWord = ip->operand.u;
    NEXT();
L_CONST_V:
    TOP.value = ip->operand;
    NEXT();
L_ALLOC_VAR : {
    VAR(c);
    uint32_t item = 0;
    ScriptAddress block = trackedAllocAt(TOP.value.u, 9, &item);
    c->value.p = {block, block, block + lastSize()};
    if (block) openFrameBlocks.push_back({block, item});
    cur->frameArray = -1;
    NEXT();
}
L_FREE_VAR : {
    VAR(c);
    if (c->value.p.start) freeFrameBlock(c->value.p.start);
    c->value.p.start = 0;
    NEXT();
}
L_COPY_CONST : {
    SafePointer from{ip->operand.p.address, ip->operand.p.address, ip->operand.p.address + uint32_t(ip->ext)};
    CHECK_ACCESS(uint32_t(ip->ext), false, from);
    CHECK_ACCESS(uint32_t(ip->ext), true, TOP.value.p);
    std::memmove(mem + TOP.value.p.address, mem + from.address, uint32_t(ip->ext));
    NEXT();
}
L_COPY_STRUCT : {
    NEED_L();
    uint32_t n = ip->operand.u;
    CHECK_ACCESS(n, false, TOP.value.p);
    CHECK_ACCESS(n, true, LEFT.value.p);
    std::memmove(mem + LEFT.value.p.address, mem + TOP.value.p.address, n);
    ScriptAddress to = LEFT.value.p.address;
    LEFT.value.p = {to, to, to + n};
    --sp;
    NEXT();
}
L_DROP_LOCALS:
    env->locals.top = env->locals.top >= ip->operand.u ? env->locals.top - ip->operand.u : 0;
    NEXT();
L_RESERVE_LOCALS : {
    DataArea& locals = env->locals;
    if (ip->operand.i < 0) goto cell_fault;
    if (locals.capacity - locals.top < ip->operand.u) {
        if (!locals.growTo(uint64_t(locals.top) + ip->operand.u)) goto cell_fault;
        setAreas();
    }
    if (ip->ext == 0) locals.top += ip->operand.u;
    NEXT();
}
L_HOST_CALL : {
    NEED_L();
host_call:
    HostWrapper wrapper = hostWrapperOf(state->hostCalls, LEFT.value.u);
    if (!wrapper) {
        sendMessage("Link error: possible usage of a function pointer before assignment.\n");
        goto link_fault;
    }
    if (!HAS_CELL(4)) GROW_STACK(uint64_t(A) + 5);
    const uint32_t top = env->locals.top;
    const int32_t count = TOP.value.i < 0 ? 0 : TOP.value.i > int32_t(top) ? int32_t(top) : TOP.value.i;
    const uint32_t callerTop = top - uint32_t(count);
    // What the call saves lives in these locals, not in the two cells
    // above R: no script can reach the stack, so nothing reads them.
    const ScriptAddress savedArguments = vmState.argumentPointer;
    const int32_t savedCount = vmState.argumentCount;
    vmState.argumentCount = count;
    vmState.argumentPointer = localBase + top * 24u;
    sp += 2;
    Value result{};
    // The host may free this code (a nested compile, a removed symbol):
    // codeInUse keeps it while the call is out, as it keeps the callers'.
    vmState.callTop = cur;
    Value* returned = wrapper(&result);
    // Nested invocations may have moved the records and grown the areas.
    if (__builtin_expect(vmState.layoutChanges != layoutSeen, 0)) {
        // The old array is gone: only the distance into it is used.
        cur = reinterpret_cast<CallFrame*>(uintptr_t(callFrames.data()) + (uintptr_t(cur) - uintptr_t(frames)));
        frames = callFrames.data();
        framesEnd = frames + callFrames.size();
        setAreas();
    }
    sp -= 2;  // nested runs use the stacks of deeper depths: this one stays put
    if (ip->ext != 0) copyValue(LEFT.value, returned ? *returned : result);
    env->locals.top = callerTop;
    vmState.argumentPointer = savedArguments;
    vmState.argumentCount = savedCount;
    --sp;
    NEXT();
}
L_CALL : {
    NEED_L();
    if ((LEFT.value.u & kCalleeTagMask) == kHostCalleeTag) goto host_call;
    SymbolEntry* callee = scriptFunctionOf(state->hostCalls, LEFT.value.u);
    if (!callee) {
        sendMessage("Link error: possible usage of a function pointer before assignment.\n");
        goto link_fault;
    }
    if (!callee->code || callee->code->count == 0) {
        sendMessage("Link error: undefined function :-> %s\n", callee->name);
        goto link_fault;
    }
    if (!HAS_CELL(10)) GROW_STACK(uint64_t(A) + 11);
    if (!callee->code->validated) validateCode(callee->code);
    if (__builtin_expect(cur + 1 == framesEnd, 0)) {
        const size_t at = size_t(cur - frames);
        roomForCall(callFrames, at + 1);
        frames = callFrames.data();
        framesEnd = frames + callFrames.size();
        cur = frames + at;
    }
    const uint32_t top = env->locals.top;
    const uint32_t count = TOP.value.i < 0 ? 0 : TOP.value.u > top ? top : TOP.value.u;
    ENTER_CALL(callee->code, top, top - count);
}
L_RETURN:
    RETURN_TO_CALLER();
return_checked : {
    // The return offset is not R's: a record whose run made jump records,
    // the end of this invocation, or damaged code.
    const uintptr_t at = uintptr_t(sp) - uintptr_t(S);
    if (at != (cur->returnOffset & ~kHasJumpRecords)) {
        if (at != 0) goto stack_fault;
        vmState.resultRegister = TOP.value;
        goto done;
    }
    // The jump records of the function's SETJMPs go with it.
    while (jumps && jumpRecords.back().frameSerial == cur->serial) {
        jumpRecords.pop_back();
        --jumps;
    }
    LEAVE_CALL();
}
L_ADDR_FRAME : {
    // Always a local cell: ext is the array's offset in the block.
    const uint32_t frame = cur->frame;
    int64_t k = int64_t(frame) + ip->operand.i;
    if (k < 0 || k >= int64_t(env->locals.capacity)) goto cell_fault;
    SafePointer block = localCells[k].value.p;
    ScriptAddress at = block.start + uint32_t(ip->ext);
    // The previous frame array ends here, while its cell still holds it:
    // once its block has closed, the cell may hold another variable.
    if (cur->frameArray >= 0 && int64_t(frame) + cur->frameArray < int64_t(env->locals.capacity)) {
        SafePointer& previous = localCells[frame + cur->frameArray].value.p;
        if (previous.start == cur->frameArrayStart) previous.end = at;
    }
    TOP.value.p = {at, at, block.end};
    // The frame array that receives this pointer is named by the next
    // instruction (its STORE_VAR_P); code always continues after us.
    cur->frameArray = ip[1].opcode == op::STORE_VAR_P && ip[1].ext == 1 ? ip[1].operand.i : -1;
    cur->frameArrayStart = at;
    NEXT();
}
L_LOAD_AT_UP : {
    CHECK_ACCESS(4, false, TOP.value.p);
    TOP.value.p = unboundedPointer(LOAD(uint32_t, TOP.value.p.address));
    NEXT();
}
L_STORE_AT_UP : {
    NEED_L();
    CHECK_ACCESS(4, true, LEFT.value.p);
    STORE(uint32_t, LEFT.value.p.address, TOP.value.u);
    copyValue(LEFT.value, TOP.value);
    --sp;
    NEXT();
}

// ---- fused instructions: each does what its group does and goes on
// after the group. An operator with a constant pushes the constant as
// its group would, then runs the operator's own handler, whose NEXT
// steps from the group's last slot.
#define VEK_FUSED_HANDLERS(X_, n, base, family)                                                                        \
    L_##base##_K : GROW_BY(1);                                                                                         \
    TOP.value = ip->operand;                                                                                           \
    ip += 2;                                                                                                           \
    goto L_##base;                                                                                                     \
    L_##base##_KP : TOP.value = ip->operand;                                                                           \
    ++ip;                                                                                                              \
    goto L_##base;
    VEK_FUSABLE(VEK_FUSED_HANDLERS, _)
#undef VEK_FUSED_HANDLERS
L_LOAD_VAR_UP_GROW : {
    VAR(c);
    TOP.value.p = unboundedPointer(c->value.u);
    GROW_BY(ip->operand2.i);
    ip += 1;
    NEXT();
}
L_LOAD_VAR_I_GROW : {
    VAR(c);
    TOP.value.u = c->value.u;
    GROW_BY(ip->operand2.i);
    ip += 1;
    NEXT();
}
L_GROW_CONST_L:
L_GROW_CONST_I:
    GROW_BY(ip->operand2.i);
    TOP.value.i = ip->operand.i;
    ip += 1;
    NEXT();
L_LOAD_VAR_UP_LOAD_AT_L : {
    VAR(c);
    TOP.value.p = unboundedPointer(c->value.u);
    CHECK_ACCESS(4, false, TOP.value.p);
    TOP.value.u = LOAD(uint32_t, TOP.value.p.address);
    ip += 1;
    NEXT();
}
L_LE_L_JUMP_IF_FALSE:
    NEED_L();
    LEFT.value.i = LEFT.value.i <= TOP.value.i;
    --sp;
    ++ip;  // the jump counts from the second slot
    if (TOP.value.i == 0) JUMP_BY(ip[-1].operand.i);
    TOP.value.i = 1;
    NEXT();
L_LOAD_AT_D_PUSH_ARG : {
    CHECK_ACCESS(8, false, TOP.value.p);
    double d;
    std::memcpy(&d, mem + TOP.value.p.address, 8);
    TOP.value.d = d;
    pushExt = ip->ext;
    ++ip;
    goto push_arg;
}

// ---- combined instructions (opcodes.h): checked, and in their frame
// forms, whose variables are cells of the running function's frame that
// chooseDispatch has proven to lie in the local area.
#define COMBINED(name) C_##name
#define RUN_VAR VAR_AT
#include "interpreter/vm/combined_handlers.inc"
#undef RUN_VAR
#undef COMBINED
#define COMBINED(name) F_##name
#define RUN_VAR(cellVar, k)                                                                                            \
    StackCell* const cellVar = reinterpret_cast<StackCell*>(areaBase[1] + static_cast<intptr_t>(ip[k].operand.i) * 24)
#include "interpreter/vm/combined_handlers.inc"
#undef RUN_VAR
#undef COMBINED
// A sum or difference returned (the last operation of a function).
#define VEK_RETURN_HANDLER(NAME, op)                                                                                   \
    C_##NAME##_RETURN : if (sp <= S) PLAIN();                                                                          \
    LEFT.value.u = LEFT.value.u op TOP.value.u;                                                                        \
    --sp;                                                                                                              \
    ++ip;                                                                                                              \
    RETURN_TO_CALLER();
    VEK_RETURN_HANDLER(ADD, +)
    VEK_RETURN_HANDLER(SUB, -)
#undef VEK_RETURN_HANDLER
C_VAR_RETURN : {
    VAR_AT(c, 0);
    TOP.value.u = c->value.u;
    ++ip;
    RETURN_TO_CALLER();
}
C_GROW_CALLEE_ROOM:
    // The room's own checks may still send it to the plain CONST_P.
    if (!HAS_CELL(2)) PLAIN();
    ++sp;
    NEXT();
C_CALLEE_ROOM:
    if (!HAS_CELL(2) || ip[2].operand.i < 0 || env->locals.capacity - env->locals.top < ip[2].operand.u) PLAIN();
    TOP.value.p = ip->operand.p;
    ++sp;
    JUMP_BY(3);
C_ARG_CALL:
    if (env->locals.top == env->locals.capacity) PLAIN();
    PUSH_ARGUMENT(ip->ext == kPushArgFloat);
    TOP.value.i = ip[1].operand.i;
    ip += 2;
    if (ip->opcode == op::CALL) goto L_CALL;
    goto L_HOST_CALL;
// Every check of the run comes first: the variable's cell, the stack's
// room for the call's cells, the local room, room for its record, a
// callee that runs as is. The callee is a constant of the code, so its
// check holds until the code generation changes: the push records the
// generation it passed at. The run starts g slots on, after a GROW 1 when
// g is 1. chooseDispatch forms these only for an argument that is not a
// float and a count of one, so the argument goes in as it is and the
// caller gets back the top from before it. The run's cells that nothing
// reads are not written: the callee's (the record names the code, and
// returning puts the result there) and the constant's above R.
#define VEK_CALL_VAR_K_HANDLER(LABEL, op, g)                                                                           \
    C_##LABEL:                                                                                                         \
    {                                                                                                                  \
        VAR_AT(c, 3 + (g));                                                                                            \
        if (!HAS_CELL(11 + (g)) || env->locals.capacity - env->locals.top < ip[2 + (g)].operand.u ||                   \
            cur + 1 == framesEnd)                                                                                      \
            PLAIN();                                                                                                   \
        const Instruction& push = ip[g];                                                                               \
        if (__builtin_expect(push.calleeChecked != state->code.generation, 0)) {                                       \
            if (!runnableCallee(state->hostCalls, push.operand.p.address)) PLAIN();                                    \
            if (state->code.generation != kNoCallCache) push.calleeChecked = state->code.generation;                   \
        }                                                                                                              \
        const SymbolEntry* callee = checkedCallee(state->hostCalls, push.operand.p.address);                           \
        const uint32_t callerTop = env->locals.top;                                                                    \
        sp += 1 + (g);                                                                                                 \
        TOP.value.u = c->value.u op ip[4 + (g)].operand.u;                                                             \
        PUSH_ARGUMENT(false);                                                                                          \
        TOP.value.i = ip[8 + (g)].operand.i;                                                                           \
        ip += 9 + (g);                                                                                                 \
        ENTER_CALL(callee->code, callerTop + 1, callerTop);                                                            \
    }
    VEK_CALL_VAR_K_HANDLER(CALL_VAR_ADD_K, +, 0)
    VEK_CALL_VAR_K_HANDLER(CALL_VAR_SUB_K, -, 0)
    VEK_CALL_VAR_K_HANDLER(GROW_CALL_VAR_ADD_K, +, 1)
    VEK_CALL_VAR_K_HANDLER(GROW_CALL_VAR_SUB_K, -, 1)
#undef VEK_CALL_VAR_K_HANDLER

attention:
    // Met before an instruction the flag watches (attention.h). When the
    // run is not to end, that instruction runs by its own handler: the run
    // goes on however often the flag is raised.
    if (!runsAreToEnd(state)) goto* dispatchHandler(ip->dispatch);
    goto fault;
cell_fault:
    state->settings.messageSink(writesCell(ip->opcode) ? "WRITE error in invalid memory area\n"
                                                       : "READ error in invalid memory area\n");
    goto fault;
stack_fault:
    // Only damaged code gets here: the stack or the call layout is not
    // what the instruction needs.
    sendMessage("Compilation error (%ld). Please, contact %s", static_cast<long>(ip->opcode), kCompilationErrorContact);
    goto fault;
growth_fault:
    // The value stack would pass its largest size or the memory limit.
    stackGrowthRefused();
    goto fault;
jump_fault:
    // LONGJMP's buffer names no SETJMP that is live in this invocation.
    state->settings.messageSink("longjmp refused: its buffer holds no live setjmp\n");
    goto fault;
link_fault:
fault:
    ok = false;
done:
    // Every way out: the locals, frame blocks, calls and jump records of
    // this invocation go; the caller's state comes back.
    while (openFrameBlocks.size() > entryBlocks) {
        trackedFreeAt(openFrameBlocks.back().block, openFrameBlocks.back().item);
        openFrameBlocks.pop_back();
    }
    vmState.callTop = entryCalls ? callFrames.data() + entryCalls - 1 : nullptr;
    jumpRecords.resize(entryJumps);
    env->locals.top = entryLocalTop;
    vmState.nestingDepth = depth;
    if (depth == 0) freeRetiredCode();
    return ok;

#undef TOP
#undef LEFT
#undef A
#undef HAS_CELL
#undef GROW_STACK
#undef GROW_BY
#undef DISPATCH
#undef NEXT
#undef JUMP_BY
#undef NEED_L
#undef BINARY
#undef CHECK_ACCESS
#undef LOAD
#undef STORE
#undef VAR
#undef CELL_OF
#undef VAR_AT
#undef PLAIN
#undef CELL_ADDRESS
#undef PUSH_ARGUMENT
#undef ENTER_CALL
#undef LEAVE_CALL
#undef RETURN_TO_CALLER
#undef FIRST_RECORD
}
