// All of the interpreter's mutable state, in one structure reached through
// one pointer, `interp`. Each part is the state of one file or phase and is
// declared in that part's header; the core's parts are held here by value.
// The front end and the C library stand above the core, so their parts are
// reached through pointers to types the core never looks into
// (front/front_state.h, clib/clib_state.h).
//
// The state is made before main and lives to the end of the process (never
// destroyed, so code running at exit still finds it). Nothing puts all of
// it back as it began: resetInterpreterSession (interpreter.h) puts back
// what hosts and tests change between runs, and what was compiled stays.
//
// Hot loops take `interp` into a local once: every store through a script
// pointer may alias the global, so reading it again would cost a load.
#pragma once

#include "interpreter/front_vm_seam.h"
#include "interpreter/interpreter.h"
#include "interpreter/vm/address_space.h"
#include "interpreter/vm/code.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"

struct FrontState;
struct ClibState;

struct InterpreterState {
    InterpreterSettings settings;
    MessageState messages;
    // The script address space, reserved by initInterpreter.
    ScriptSpace space;
    MemoryState memory;
    SymbolTable symbols;
    CodeState code;
    CompileState compile;
    HostCallState hostCalls;
    // The environment, made by initInterpreter.
    InterpreterEnv* env = nullptr;
    VmState vm;
    ScriptPathState paths;
    // The two tables of the boundary with the front end, and the hooks
    // as installFrontEnd left them, for resetInterpreterSession.
    FrontHooks frontHooks = defaultFrontHooks();
    FrontEndHooks frontEnd;
    FrontHooks installedFrontHooks = defaultFrontHooks();

    FrontState* front = nullptr;
    ClibState* clib = nullptr;
};

extern InterpreterState* interp;

inline StackCell* DataArea::cells() const
{
    return interp->space.at<StackCell>(region->base);
}

inline SymbolEntry* scriptFunctionOf(const HostCallState& calls, uint32_t id)
{
    const uint32_t slot = id & script_functions::kSlotMask;
    const std::vector<script_functions::Slot>& slots = calls.functionSlots;
    return slot < slots.size() && slots[slot].id == id ? slots[slot].symbol : nullptr;
}

// The function of `id` when a call can run its code as it is: live, its
// code validated and not empty.
inline const SymbolEntry* runnableCallee(const HostCallState& calls, uint32_t id)
{
    const SymbolEntry* callee = scriptFunctionOf(calls, id);
    return callee && callee->code && callee->code->count != 0 && callee->code->validated ? callee : nullptr;
}

// runnableCallee's answer for an id it gave a function for, while the code
// generation is the one it was asked at: nothing it looked at has changed.
inline const SymbolEntry* checkedCallee(const HostCallState& calls, uint32_t id)
{
    return calls.functionSlots.data()[id & script_functions::kSlotMask].symbol;
}

inline HostWrapper hostWrapperOf(const HostCallState& calls, uint32_t id)
{
    // Without the host tag, an id of another tag keeps a bit above the
    // wrappers' numbers, and wrapper 0 wraps round: one comparison refuses
    // both.
    const uint32_t index = (id ^ kHostCalleeTag) - 1;
    return index < calls.wrappers.size() ? calls.wrappers[index] : nullptr;
}

// hostArgument (host_calls.h), inline for the C library's built-ins, which
// read every argument through it.
inline StackCell* hostArgumentCell(int32_t k)
{
    const VmState& vm = interp->vm;
    if (k < 1 || k > vm.argumentCount) return nullptr;
    return interp->space.at<StackCell>(vm.argumentPointer - static_cast<uint32_t>(k) * sizeof(StackCell));
}

inline int32_t currentInputLine()
{
    return interp->frontEnd.inputLine ? interp->frontEnd.inputLine() : 0;
}
