/*
 * Hands out the cells and pooled texts that compiled code refers to by address. Both data areas
 * grow by committing more of a region reserved beforehand, so cells never move, and the bytes are
 * charged against the same limit as tracked blocks. Freed global cells are reused before the area
 * grows.
 */
#include "interpreter/vm/env.h"

#include <cstring>

#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

bool DataArea::growTo(uint64_t wanted)
{
    if (wanted <= capacity) return true;
    if (wanted > maxCells()) return false;
    uint64_t bytes = wanted * sizeof(StackCell);
    if (!interp->space.commitRegion(*region, bytes)) return false;
    // Only the added cells are charged. On refusal the capacity stays as it was, although the
    // pages are already committed.
    if (!chargeTrackedBytes((wanted - capacity) * sizeof(StackCell))) return false;
    capacity = static_cast<uint32_t>(wanted);
    ++interp->vm.layoutChanges;
    return true;
}

bool allocGlobalData(InterpreterEnv* env)
{
    env->globals.region = &interp->space.globals;
    env->locals.region = &interp->space.locals;
    if (env->globals.growTo(kGlobalCellsAtStart) && env->locals.growTo(kLocalCellsAtStart)) return true;
    // The pages stay committed for the next try; the bytes go back.
    releaseTrackedBytes(uint64_t(env->globals.capacity + env->locals.capacity) * sizeof(StackCell));
    env->globals.capacity = env->locals.capacity = 0;
    return false;
}

int32_t allocDataSlot(int32_t level)
{
    InterpreterEnv* env = interp->env;
    if (level == 1) {
        if (!env->freeSlots.empty()) {
            int32_t index = env->freeSlots.back().index;
            env->freeSlots.pop_back();
            return index;
        }
        DataArea& g = env->globals;
        if (g.top == g.capacity && !g.growTo(uint64_t(g.capacity) + 1)) return -1;
        return static_cast<int32_t>(g.top++);
    }
    DataArea& l = env->locals;
    if (l.top == l.capacity && !l.growTo(uint64_t(l.capacity) + 1)) return -1;
    return static_cast<int32_t>(l.top++);
}

void pushFreeSlot(int32_t index, const StackCell& cell)
{
    FreeSlot slot{index, {}};
    std::memcpy(slot.words, &cell.value, sizeof slot.words);
    interp->env->freeSlots.push_back(slot);
}

ScriptAddress internStringConstant(const char* text, uint32_t length)
{
    InterpreterEnv* env = interp->env;
    // The terminator is compared too, so a pooled text whose end was overwritten no longer
    // matches.
    for (const PooledString& s : env->stringPool)
        if (s.length == length && std::memcmp(interp->space.host(s.text), text, length) == 0 &&
            *interp->space.at<char>(s.text + length) == 0)
            return s.text;
    ScriptAddress copy = trackedAlloc(length + 1, 2);
    // Over the limit, trackedAlloc returns a 4-byte block instead of 0, and only lastSize tells. A
    // literal of 10 bytes asks for 11, sees 4 and gives the block back.
    if (copy && lastSize() < length + 1) {
        trackedFree(copy);  // the limit refused it
        return 0;
    }
    if (!copy) return 0;
    std::memcpy(interp->space.host(copy), text, length);
    env->stringPool.push_back({copy, length});
    return copy;
}
