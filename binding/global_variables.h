// The game's global variables: integers, reals and texts, single or arrays,
// each in a named group. Each is declared to scripts, which own its memory
// in the script space; the binding keeps where that memory lies and how
// long it is, so that the saved-variables file can read and write it.
//
// A variable's memory is reached only through the bounds-checked script
// memory helpers, by its script address and size: a variable whose
// declaration failed has no memory (address 0, size 0) and is never read
// or written.
#pragma once
#include "core/string.h"
#include "interpreter/interpreter.h"
#include <cstdint>
#include <vector>

struct stVarInfo {
    vekString name;
    int32_t type = 0;       // 0 long, 1 double, 2 text
    int32_t arraySize = 0;  // 0 or less: a single value
    vekString group;
    ScriptAddress data = 0;
    uint32_t dataSize = 0;
};

// The bytes one variable of that type and array size takes; 0 for a type
// scripts do not know or a size past the limit a game may ask for.
uint32_t globalVariableSize(int32_t type, int32_t arraySize);

// Declares a variable to scripts and records it (an earlier record of the
// name is replaced); false, and nothing declared, for an empty name, a name
// that is no identifier or is one of the actor variables, an unknown type
// or a size past the limit.
bool declareGlobalVariable(const vekString& name, int32_t type, int32_t arraySize, const vekString& group);
// The record of a variable, or null.
const stVarInfo* findGlobalVariable(const vekString& name);
// Every record, in the order of declaration.
const std::vector<stVarInfo>& globalVariables();
// Zeroes every variable's memory (game mode starts).
void clearGlobalVariableData();
// Removes every variable from scripts and forgets the records.
void clearGlobalVariables();

// A variable's memory read into bytes, or written from bytes of exactly its
// size; false when the variable has no memory or the sizes differ.
bool readGlobalVariable(const stVarInfo& var, std::vector<uint8_t>& bytes);
bool writeGlobalVariable(const stVarInfo& var, const std::vector<uint8_t>& bytes);
