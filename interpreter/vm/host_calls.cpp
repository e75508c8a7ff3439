#include "interpreter/vm/host_calls.h"

#include <vector>

#include "interpreter/vm/vm.h"

namespace {

std::vector<HostWrapper> wrappers;

std::vector<uint32_t> freeFunctionSlots;

}  // namespace

using namespace script_functions;

std::vector<Slot> script_functions::slots;

uint32_t registerHostWrapper(HostWrapper wrapper) {
    for (size_t k = 0; k < wrappers.size(); ++k)
        if (wrappers[k] == wrapper) return kHostCalleeTag | static_cast<uint32_t>(k + 1);
    wrappers.push_back(wrapper);
    return kHostCalleeTag | static_cast<uint32_t>(wrappers.size());
}

HostWrapper hostWrapperOf(uint32_t id) {
    if ((id & kCalleeTagMask) != kHostCalleeTag) return nullptr;
    uint32_t k = id & ~kCalleeTagMask;
    return k >= 1 && k <= wrappers.size() ? wrappers[k - 1] : nullptr;
}

uint32_t registerScriptFunction(SymbolEntry* symbol) {
    uint32_t slot;
    if (!freeFunctionSlots.empty()) {
        slot = freeFunctionSlots.back();
        freeFunctionSlots.pop_back();
    } else {
        if (slots.size() > kSlotMask) return 0;
        slot = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    Slot& f = slots[slot];
    f.symbol = symbol;
    f.generation = (f.generation + 1) & kGenerationMask;
    return kScriptCalleeTag | (f.generation << kSlotBits) | slot;
}

void releaseScriptFunction(uint32_t id) {
    if (!scriptFunctionOf(id)) return;
    uint32_t slot = id & kSlotMask;
    slots[slot].symbol = nullptr;
    freeFunctionSlots.push_back(slot);
}

StackCell* hostArgument(int32_t k) {
    ScriptAddress a = hostArgumentAddress(k);
    return a ? scriptSpace.at<StackCell>(a) : nullptr;
}

ScriptAddress hostArgumentAddress(int32_t k) {
    if (k < 1 || k > vmState.argumentCount) return 0;
    return vmState.argumentPointer - static_cast<uint32_t>(k) * sizeof(StackCell);
}

int32_t hostArgumentCount() { return vmState.argumentCount; }
