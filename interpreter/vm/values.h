// The script-visible value records. Scripts live in a 32-bit world: int,
// long and unsafe pointers are one 32-bit word; a safe pointer is three
// words; every value stack and data area is an array of 24-byte cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/vm/address_space.h"

// A pointer that knows its object: accesses are allowed in [start, end).
// {address, 0, 0xFFFFFFFF} is an unbounded (unsafe) pointer.
struct SafePointer {
    ScriptAddress address;
    ScriptAddress start;
    ScriptAddress end;
};

struct CaseTable;

// One value, read by the instruction's type family.
union Value {
    int32_t i;   // every integer kind, long long included
    uint32_t u;  // unsigned kinds and unsafe pointers
    float f;     // only after D2F and in float argument cells
    double d;
    SafePointer p;
    const CaseTable* table;  // SWITCH operands only (code lives in host memory)
};

// A value with its type word. The type word is a 32-bit tag, never a host
// pointer: cells lie in the script space, where scripts can write them.
struct StackCell {
    Value value;
    uint32_t typeWord;
    uint32_t spare;
};

static_assert(sizeof(SafePointer) == 12, "a safe pointer is three words");
static_assert(sizeof(ScriptAddress) == 4, "an unsafe pointer is one word");
static_assert(sizeof(int32_t) == 4, "long is one word");
static_assert(sizeof(Value) == 16, "the hidden result record is 16 bytes");
static_assert(sizeof(StackCell) == 24, "cells are 24 bytes");
static_assert(offsetof(StackCell, typeWord) == 16, "type word follows the value");

constexpr ScriptAddress kUnboundedEnd = 0xFFFFFFFFu;

inline SafePointer unboundedPointer(ScriptAddress a)
{
    return {a, 0, kUnboundedEnd};
}
