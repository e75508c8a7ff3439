#include "interpreter/interpreter.h"
#include "interpreter/vm/address_space.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/state.h"
#include <cstring>

void* allocHostRecord(uint64_t size)
{
    if (!reserveScriptSpace()) return nullptr;
    const ScriptAddress block = interp->space.allocBlock(size);
    if (!block) return nullptr;
    // Scripts may have written anywhere in their space, beyond the blocks in
    // use too: a record starts zeroed whatever lay there.
    void* record = interp->space.host(block);
    std::memset(record, 0, size);
    return record;
}

void freeHostRecord(void* record, uint64_t size)
{
    interp->space.freeBlock(interp->space.addressOf(record), size);
}

ScriptAddress hostRecordAddress(const void* record)
{
    return interp->space.addressOf(record);
}
