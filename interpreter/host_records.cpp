#include "interpreter/interpreter.h"
#include "interpreter/vm/address_space.h"
#include <cstring>

void* allocHostRecord(uint64_t size)
{
    if (!scriptSpace.reserve()) return nullptr;
    const ScriptAddress block = scriptSpace.allocBlock(size);
    if (!block) return nullptr;
    // Scripts may have written anywhere in their space, beyond the blocks in
    // use too: a record starts zeroed whatever lay there.
    void* record = scriptSpace.host(block);
    std::memset(record, 0, size);
    return record;
}

void freeHostRecord(void* record, uint64_t size)
{
    scriptSpace.freeBlock(scriptSpace.addressOf(record), size);
}

ScriptAddress hostRecordAddress(const void* record)
{
    return scriptSpace.addressOf(record);
}
