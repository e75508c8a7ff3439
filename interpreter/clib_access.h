// What every built-in of the script C library shares: its arguments from
// the argument cells, and reading and writing script memory through the
// pointers scripts pass. Nothing here trusts a script pointer: a bounded
// pointer is kept inside [start, end), an unbounded one inside the
// committed part of the script space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/values.h"

// Argument k (1 for the first) of the host call in progress; a missing
// argument reads as 0.
int32_t argInt(int32_t k);
uint32_t argUnsigned(int32_t k);
double argDouble(int32_t k);
SafePointer argPointer(int32_t k);

// Result records.
Value* resultInt(Value* result, int32_t v);
Value* resultDouble(Value* result, double d);
Value* resultPointer(Value* result, SafePointer p);
inline SafePointer nullPointer() { return {0, 0, 0}; }

// True when the pointer carries bounds (end above start, and not the
// unbounded {a, 0, 0xFFFFFFFF}).
bool isBounded(const SafePointer& p);

// How many of `n` bytes from p.address may be read or written: bounded
// pointers stop at their end (and reach nothing from below their start),
// unbounded ones at the end of committed memory.
uint32_t reachOf(const SafePointer& p, uint32_t n);

// Reads the text at p: its bytes up to the terminator, at most `max`.
// A text that runs out of its object or of memory before its terminator
// is cut there and reported; the result is false then. A null pointer
// gives the empty text.
bool readText(const SafePointer& p, std::string& out, uint32_t max = 0xFFFFFFFFu);
// The same text seen where it lies in script memory, without a copy; the
// view holds until the script memory under it is written.
bool viewText(const SafePointer& p, std::string_view& out, uint32_t max = 0xFFFFFFFFu);

// Stores `n` bytes at p when all of them lie within reach; false (and
// nothing written) otherwise.
bool storeBytes(const SafePointer& p, const void* bytes, uint32_t n);
