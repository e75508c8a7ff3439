// The interpreter's environment: the string pool, the code being compiled,
// the free global slots and the two data areas. The data areas sit at fixed
// places in the script space and grow by committing in place, so cell
// addresses stay valid for as long as the cells exist.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"
#include "interpreter/vm/values.h"

// A data area: `capacity` cells from `base`, of which the first `top` (the
// global area: cells in use; the local area: the local top) are taken.
struct DataArea {
    ScriptRegion* region = nullptr;
    uint32_t capacity = 0;
    uint32_t top = 0;

    inline StackCell* cells() const;  // state.h
    ScriptAddress addressOf(uint32_t index) const
    {
        return region->base + index * static_cast<uint32_t>(sizeof(StackCell));
    }
    // Grows the capacity to at least `cells` in place; false when the area
    // is at its end or the memory limit refuses.
    bool growTo(uint64_t cells);
    uint32_t maxCells() const { return static_cast<uint32_t>(region->reserved / sizeof(StackCell)); }
};

// A freed global cell waiting for reuse, with the value words it held.
struct FreeSlot {
    int32_t index;
    uint32_t words[3];
};

// One interned string literal: its text in the space and its length.
struct PooledString {
    ScriptAddress text;
    uint32_t length;
};

// The block of a file-level aggregate whose name was removed, and the
// serial it was made with: the block outlives the name until
// releaseRemovedGlobalBlocks.
struct RemovedBlock {
    ScriptAddress block;
    uint32_t serial;
};

struct InterpreterEnv {
    std::vector<PooledString> stringPool;
    CodeBlock code;
    std::vector<FreeSlot> freeSlots;
    std::vector<RemovedBlock> removedBlocks;
    DataArea globals;
    DataArea locals;
};

constexpr uint32_t kGlobalCellsAtStart = 3000;
constexpr uint32_t kLocalCellsAtStart = 4000;

// Makes the two data areas (3000 global and 4000 local cells); false, with
// neither area counted, when one cannot be made.
bool allocGlobalData(InterpreterEnv* env);

// Level 1: a free global slot, else the next global cell. Other levels:
// the cell at the local top, which rises. -1 when the area cannot grow.
int32_t allocDataSlot(int32_t level);
void pushFreeSlot(int32_t index, const StackCell& cell);

// The pooled copy of a literal of `length` bytes (a terminator follows it
// in the space): the same text gives the same address. 0 when out of space.
ScriptAddress internStringConstant(const char* text, uint32_t length);
