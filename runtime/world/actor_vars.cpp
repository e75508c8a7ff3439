/*
 * Allocates, frees and addresses the actor records that scripts see, and keeps the size of their
 * blocks, which is never set below the fixed part.
 */
#include "runtime/world/actor_vars.h"
#include <cstring>

namespace {

size_t blockSize = kActorRecordSize;

}  // namespace

size_t actorRecordBlockSize()
{
    return blockSize;
}

void setActorRecordBlockSize(size_t size)
{
    blockSize = size < kActorRecordSize ? kActorRecordSize : size;
}

stActorVars* allocActorRecord(size_t size)
{
    return static_cast<stActorVars*>(allocHostRecord(size));
}

void freeActorRecord(stActorVars* record, size_t size)
{
    if (record) freeHostRecord(record, size);
}

ScriptAddress actorRecordAddress(const stActorVars* record)
{
    return hostRecordAddress(record);
}

void setRecordName(char* field, size_t fieldSize, const char* name)
{
    // One byte is kept for the terminator: a 40-letter name in a 33-byte field keeps 32 letters.
    const size_t n = strnlen(name, fieldSize - 1);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, fieldSize - n);
}

size_t recordTextLength(const stActorVars& record)
{
    return strnlen(record.text, sizeof record.text);
}
