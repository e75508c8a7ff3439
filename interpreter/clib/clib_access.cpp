/*
 * Hands built-ins their arguments and results, and moves text and bytes between script memory and
 * the host. Reads and writes first ask reachOf how far a pointer goes, which falls back on
 * committedReach when the range runs past committed memory. Text without a terminator ends in
 * unterminatedText, which still hands back the readable part.
 */
#include "interpreter/clib/clib_access.h"

#include <cstring>

#include "interpreter/vm/host_calls.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

int32_t argInt(int32_t k)
{
    return intArgument(k);
}

uint32_t argUnsigned(int32_t k)
{
    return unsignedArgument(k);
}

double argDouble(int32_t k)
{
    return doubleArgument(k);
}

SafePointer argPointer(int32_t k)
{
    return pointerArgument(k);
}

Value* resultInt(Value* result, int32_t v)
{
    result->i = v;
    return result;
}

Value* resultDouble(Value* result, double d)
{
    result->d = d;
    return result;
}

Value* resultPointer(Value* result, SafePointer p)
{
    result->p = p;
    return result;
}

uint32_t committedReach(const SafePointer& p, uint64_t reach)
{
    // Committed memory is contiguous within each region: the accessible
    // part is a prefix.
    uint64_t low = 0, high = reach;  // accessible(low) holds, accessible(high) fails
    // Halves the gap between the bounds: with reach 8 and 5 bytes committed, mid 4 holds, 6 fails
    // and 5 holds, leaving low at 5.
    while (high - low > 1) {
        uint64_t mid = (low + high) / 2;
        (interp->space.isAccessible(p.address, mid) ? low : high) = mid;
    }
    return static_cast<uint32_t>(low);
}

bool unterminatedText(const char* text, uint32_t scan, uint32_t reach, uint32_t max, std::string_view& out)
{
    out = std::string_view(text, scan);
    // Stopping at max is the caller's own limit, so it counts as success and sends no message.
    if (scan == max) return true;
    interp->settings.messageSink(reach ? "READ attempted beyond allowed access area\n"
                                       : "READ error in invalid memory area\n");
    return false;
}

bool viewText(const SafePointer& p, std::string_view& out, uint32_t max)
{
    return textView(p, out, max);
}

bool readText(const SafePointer& p, std::string& out, uint32_t max)
{
    std::string_view text;
    bool whole = textView(p, text, max);
    // The view points into script memory; the copy stays as it is when that memory changes.
    out.assign(text);
    return whole;
}

bool loadBytes(const SafePointer& p, void* bytes, uint32_t n)
{
    if (!n) return true;
    if (reachOf(p, n) < n) return false;
    std::memcpy(bytes, interp->space.host(p.address), n);
    return true;
}

bool storeBytes(const SafePointer& p, const void* bytes, uint32_t n)
{
    // Zero bytes succeed even through a null pointer; otherwise a range only partly in reach
    // stores nothing.
    if (!n) return true;
    if (reachOf(p, n) < n) return false;
    std::memcpy(interp->space.host(p.address), bytes, n);
    return true;
}
