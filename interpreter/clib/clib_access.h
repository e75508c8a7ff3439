// What every built-in of the script C library shares: its arguments from
// the argument cells, and reading and writing script memory through the
// pointers scripts pass. Nothing here trusts a script pointer: a bounded
// pointer is kept inside [start, end), an unbounded one inside the
// committed part of the script space.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "interpreter/interpreter.h"
#include "interpreter/vm/state.h"
#include "interpreter/vm/values.h"

// The argument and result helpers are declared in interpreter.h. The
// built-ins here read every argument, so they use the readers below,
// inline; the exported ones (argInt ...) are these.
inline int32_t intArgument(int32_t k)
{
    const StackCell* c = hostArgumentCell(k);
    return c ? c->value.i : 0;
}
inline uint32_t unsignedArgument(int32_t k)
{
    const StackCell* c = hostArgumentCell(k);
    return c ? c->value.u : 0;
}
inline double doubleArgument(int32_t k)
{
    const StackCell* c = hostArgumentCell(k);
    return c ? c->value.d : 0.0;
}
inline SafePointer pointerArgument(int32_t k)
{
    const StackCell* c = hostArgumentCell(k);
    return c ? c->value.p : nullPointer();
}

// True when the pointer carries bounds (end above start, and not the
// unbounded {a, 0, 0xFFFFFFFF}).
inline bool isBounded(const SafePointer& p)
{
    return p.end > p.start && !(p.start == 0 && p.end == kUnboundedEnd);
}

// How many of the `reach` bytes from p.address, which do not all lie in
// committed memory, do.
uint32_t committedReach(const SafePointer& p, uint64_t reach);

// How many of `n` bytes from p.address may be read or written: bounded
// pointers stop at their end (and reach nothing from below their start),
// unbounded ones at the end of committed memory.
inline uint32_t reachOf(const SafePointer& p, uint32_t n)
{
    if (!p.address) return 0;
    uint64_t limit = uint64_t(p.address) + n;
    if (isBounded(p)) {
        if (p.address < p.start) return 0;
        if (limit > p.end) limit = p.end;
    }
    const uint64_t reach = limit > p.address ? limit - p.address : 0;
    if (reach && !interp->space.isAccessible(p.address, reach)) return committedReach(p, reach);
    return static_cast<uint32_t>(reach);
}

// textView's end when the text has no terminator within its reach: the
// reach of it, and a message unless `max` cut it short.
[[gnu::cold]] bool unterminatedText(const char* text, uint32_t scan, uint32_t reach, uint32_t max,
                                    std::string_view& out);

// viewText (interpreter.h), inline for the built-ins, which read every
// text through it.
inline bool textView(const SafePointer& p, std::string_view& out, uint32_t max = 0xFFFFFFFFu)
{
    if (!p.address) {
        out = {};
        return true;
    }
    const uint32_t reach = reachOf(p, 0xFFFFFFFFu - p.address);
    const char* text = interp->space.at<const char>(p.address);
    const uint32_t scan = reach < max ? reach : max;
    const void* end = std::memchr(text, 0, scan);
    if (!end) return unterminatedText(text, scan, reach, max, out);
    out = std::string_view(text, static_cast<size_t>(static_cast<const char*>(end) - text));
    return true;
}
