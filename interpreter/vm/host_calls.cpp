/*
 * Turns callees into numeric ids that can be checked before a call, and gives host functions
 * access to their arguments. Wrappers stay registered, while slots of script functions are
 * recycled with a new generation.
 */
#include "interpreter/vm/host_calls.h"

#include <vector>

#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"

using namespace script_functions;

uint32_t registerHostWrapper(HostWrapper wrapper)
{
    // The number in the id is the index plus one: the third wrapper gets 0x80000003.
    for (size_t k = 0; k < interp->hostCalls.wrappers.size(); ++k)
        if (interp->hostCalls.wrappers[k] == wrapper) return kHostCalleeTag | static_cast<uint32_t>(k + 1);
    interp->hostCalls.wrappers.push_back(wrapper);
    return kHostCalleeTag | static_cast<uint32_t>(interp->hostCalls.wrappers.size());
}

uint32_t registerScriptFunction(SymbolEntry* symbol)
{
    uint32_t slot;
    if (!interp->hostCalls.freeFunctionSlots.empty()) {
        slot = interp->hostCalls.freeFunctionSlots.back();
        interp->hostCalls.freeFunctionSlots.pop_back();
    } else {
        if (interp->hostCalls.functionSlots.size() > kSlotMask) return 0;
        slot = static_cast<uint32_t>(interp->hostCalls.functionSlots.size());
        interp->hostCalls.functionSlots.emplace_back();
    }
    Slot& f = interp->hostCalls.functionSlots[slot];
    // A new slot has id 0 and so starts at generation 1: slot 5 gives 0x40100005, and 0x40200005
    // after one reuse. The mask wraps the count at 256 and keeps the tag out of it.
    const uint32_t generation = ((f.id >> kSlotBits) + 1) & kGenerationMask;
    f.symbol = symbol;
    f.id = kScriptCalleeTag | (generation << kSlotBits) | slot;
    noteCodeChange();
    return f.id;
}

void releaseScriptFunction(uint32_t id)
{
    // A stale or already released id stops here, so a slot can't enter the free list twice.
    if (!scriptFunctionOf(interp->hostCalls, id)) return;
    uint32_t slot = id & kSlotMask;
    interp->hostCalls.functionSlots[slot].symbol = nullptr;
    noteCodeChange();
    interp->hostCalls.freeFunctionSlots.push_back(slot);
}

StackCell* hostArgument(int32_t k)
{
    return hostArgumentCell(k);
}

ScriptAddress hostArgumentAddress(int32_t k)
{
    const StackCell* c = hostArgumentCell(k);
    return c ? interp->space.addressOf(c) : 0;
}

int32_t hostArgumentCount()
{
    return interp->vm.argumentCount;
}
