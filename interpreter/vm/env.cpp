#include "interpreter/vm/env.h"

#include <cstring>

#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"

InterpreterEnv* interpreterEnv = nullptr;

bool DataArea::growTo(uint64_t wanted) {
    if (wanted <= capacity) return true;
    if (wanted > maxCells()) return false;
    uint64_t bytes = wanted * sizeof(StackCell);
    if (!scriptSpace.commitRegion(*region, bytes)) return false;
    if (!chargeTrackedBytes((wanted - capacity) * sizeof(StackCell))) return false;
    capacity = static_cast<uint32_t>(wanted);
    return true;
}

bool allocGlobalData(InterpreterEnv* env) {
    env->globals.region = &scriptSpace.globals;
    env->locals.region = &scriptSpace.locals;
    return env->globals.growTo(kGlobalCellsAtStart) && env->locals.growTo(kLocalCellsAtStart);
}

int32_t allocDataSlot(int32_t level) {
    InterpreterEnv* env = interpreterEnv;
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

void pushFreeSlot(int32_t index, const StackCell& cell) {
    FreeSlot slot{index, {}};
    std::memcpy(slot.words, &cell.value, sizeof slot.words);
    interpreterEnv->freeSlots.push_back(slot);
}

ScriptAddress internStringConstant(const char* text, uint32_t length) {
    InterpreterEnv* env = interpreterEnv;
    for (const PooledString& s : env->stringPool)
        if (s.length == length && std::memcmp(scriptSpace.host(s.text), text, length) == 0 &&
            *scriptSpace.at<char>(s.text + length) == 0)
            return s.text;
    ScriptAddress copy = trackedAlloc(length + 1, 2);
    if (copy && lastSize() < length + 1) {
        trackedFree(copy);  // the limit refused it
        return 0;
    }
    if (!copy) return 0;
    std::memcpy(scriptSpace.host(copy), text, length);
    env->stringPool.push_back({copy, length});
    return copy;
}
