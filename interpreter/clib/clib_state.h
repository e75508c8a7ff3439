// The C library's part of the interpreter state (vm/state.h), reached as
// clibState(): the files scripts open, the blocks div and ldiv answer in,
// and getenv's copies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "interpreter/clib/clib_stdio.h"
#include "interpreter/vm/state.h"

struct ScriptFileSlot {
    FILE* file = nullptr;
    std::string name;
    uint32_t marker = 0;       // 0 when free
    ScriptAddress handle = 0;  // the slot's 32-byte block, made on first use
    bool text = false;         // opened without 'b': "\r\n" reads as "\n"
    std::vector<int> pushedBack;
};

// The permanent block a division built-in answers in, made on first use.
struct DivisionPair {
    ScriptAddress block = 0;
};

constexpr uint32_t kFirstFileMarker = 4;

struct ClibState {
    ScriptFileSlot fileSlots[kScriptFileSlots];
    uint32_t nextMarker = kFirstFileMarker;
    DivisionPair divPair, ldivPair;
    // getenv's results: one copy per name in the script space, bounded by
    // the value and its terminator. A later call for the same name
    // replaces it.
    std::map<std::string, ScriptAddress> environmentCopies;
};

inline ClibState& clibState()
{
    return *interp->clib;
}
