// Callees are never addressed natively. A script function pointer holds a
// checked callee id: a host wrapper from the registry, or an interpreted
// function. Every CALL verifies the id before it calls anything.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/interpreter.h"
#include "interpreter/vm/values.h"

struct SymbolEntry;

constexpr uint32_t kCalleeTagMask = 0xF0000000u;
constexpr uint32_t kHostCalleeTag = 0x80000000u;
constexpr uint32_t kScriptCalleeTag = 0x40000000u;

// The id of a wrapper (the same wrapper always gets the same id).
uint32_t registerHostWrapper(HostWrapper wrapper);
// The wrapper of an id, or null when the id names none. Inline (state.h):
// every host call asks.
struct HostCallState;
inline HostWrapper hostWrapperOf(const HostCallState& calls, uint32_t id);

// A fresh id for an interpreted function; released when the symbol goes.
uint32_t registerScriptFunction(SymbolEntry* symbol);
void releaseScriptFunction(uint32_t id);
// The function of an id, or null when it names none (or a released one).
// Inline: every CALL asks.
inline SymbolEntry* scriptFunctionOf(const HostCallState& calls, uint32_t id);

// Argument k (1 for the first) of the host call in progress: the cell 24k
// bytes below the argument pointer, or null when the call has fewer cells.
StackCell* hostArgument(int32_t k);
// The script address of that cell, or 0.
ScriptAddress hostArgumentAddress(int32_t k);
int32_t hostArgumentCount();

// Interpreted functions: a slot per live function, with a generation that
// changes when the slot is reused so stale ids are refused. A slot keeps
// the whole id it last handed out (tag, generation and slot number), so
// one comparison refuses ids of other tags, other generations and other
// slots at once.
namespace script_functions {
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerationMask = 0xFFu;
struct Slot {
    SymbolEntry* symbol = nullptr;  // null once released
    uint32_t id = 0;
};
}  // namespace script_functions

struct HostCallState {
    std::vector<HostWrapper> wrappers;
    std::vector<uint32_t> freeFunctionSlots;
    std::vector<script_functions::Slot> functionSlots;
};
