/*
 * Turns host wrappers and interpreted functions into tagged 32-bit ids and back, and finds the
 * arguments of the host call in progress. A wrapper's id holds its position in a list that only
 * grows; a function's id holds a slot and that slot's generation. Lookups check the tag and the
 * range first and give null for an id that does not fit.
 */
#include "interpreter/host_calls.h"

#include <vector>

#include "interpreter/vm.h"

namespace {

std::vector<HostWrapper> wrappers;

// Interpreted functions: a slot per live function, with a generation that
// changes when the slot is reused so stale ids are refused.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0xFFu;
struct FunctionSlot {
    SymbolEntry* symbol = nullptr;
    uint32_t generation = 0;
};
std::vector<FunctionSlot> functions;
std::vector<uint32_t> freeFunctionSlots;

}  // namespace

uint32_t registerHostWrapper(HostWrapper wrapper) {
    // Registering the same wrapper again gives its first id. Positions count from 1, so an id
    // whose low part is 0 names no wrapper.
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
        // Slot numbers must fit in 20 bits: once slots 0 to 0xFFFFF exist and none is free, the
        // result is 0.
        if (functions.size() > kSlotMask) return 0;
        slot = static_cast<uint32_t>(functions.size());
        functions.emplace_back();
    }
    FunctionSlot& f = functions[slot];
    f.symbol = symbol;
    // The first use of slot 5 has generation 1, so the id is the tag with 0x100005. After 255 the
    // generation wraps to 0.
    f.generation = (f.generation + 1) & kGenerationMask;
    return kScriptCalleeTag | (f.generation << kSlotBits) | slot;
}

void releaseScriptFunction(uint32_t id) {
    // A released slot has no symbol, so releasing an id twice does not put its slot on the free
    // list twice.
    if (!scriptFunctionOf(id)) return;
    uint32_t slot = id & kSlotMask;
    functions[slot].symbol = nullptr;
    freeFunctionSlots.push_back(slot);
}

SymbolEntry* scriptFunctionOf(uint32_t id) {
    if ((id & kCalleeTagMask) != kScriptCalleeTag) return nullptr;
    uint32_t slot = id & kSlotMask;
    if (slot >= functions.size()) return nullptr;
    const FunctionSlot& f = functions[slot];
    return f.generation == ((id >> kSlotBits) & kGenerationMask) ? f.symbol : nullptr;
}

StackCell* hostArgument(int32_t k) {
    ScriptAddress a = hostArgumentAddress(k);
    return a ? scriptSpace.at<StackCell>(a) : nullptr;
}

ScriptAddress hostArgumentAddress(int32_t k) {
    if (k < 1 || k > vmState.argumentCount) return 0;
    // Arguments lie below the argument pointer: the first is one cell down, the third three cells
    // down.
    return vmState.argumentPointer - static_cast<uint32_t>(k) * sizeof(StackCell);
}

int32_t hostArgumentCount() { return vmState.argumentCount; }
