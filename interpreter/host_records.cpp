#include "interpreter/interpreter.h"
#include "interpreter/vm/address_space.h"

void* allocHostRecord(uint64_t size)
{
    if (!scriptSpace.reserve()) return nullptr;
    const ScriptAddress block = scriptSpace.allocBlock(size);
    return block ? scriptSpace.host(block) : nullptr;
}

void freeHostRecord(void* record, uint64_t size)
{
    scriptSpace.freeBlock(scriptSpace.addressOf(record), size);
}

ScriptAddress hostRecordAddress(const void* record)
{
    return scriptSpace.addressOf(record);
}
