/*
 * Gives scripts heap blocks, number parsing and the process environment. Blocks come from the
 * tracked allocator under one heap tag, and realloc and free check a block with isScriptHeapBlock
 * before they touch it. newBlock turns a fresh block into a bounded pointer using the allocator's
 * last size, so it has to follow the allocation directly. The two clamped parsers hold results to
 * 32 bits whatever the host's long is.
 */
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "interpreter/clib/clib_access.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/state.h"

// getenv and putenv are registered below but have no declaration here.
const char* const kStdlibDeclarations = "typedef unsigned int size_t;\n"
                                        "void *malloc(size_t size);\n"
                                        "void *calloc(size_t num, size_t size);\n"
                                        "void *realloc(void *memblock, size_t size);\n"
                                        "void free(void *memblock);\n"
                                        "int atoi(const char *string);\n"
                                        "long atol(const char *string); \n"
                                        "double atof(const char *string);\n";

// Parses in 64 bits and then clamps: "99999999999" gives 2147483647. Input too long even for 64
// bits is saturated by strtoll and clamps the same way.
int32_t clampedStrtol(const char* text, char** end, int base)
{
    long long v = std::strtoll(text, end, base);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

uint32_t clampedStrtoul(const char* text, char** end, int base)
{
    // A leading minus negates in the 32-bit world, as the standard asks.
    errno = 0;
    // errno is the only sign of 64-bit overflow, since the saturated value is also a valid result;
    // hence the reset before the call.
    unsigned long long v = std::strtoull(text, end, base);
    if (errno == ERANGE) return UINT32_MAX;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '-') {
        // strtoull has already negated in 64 bits, so negating again gets the magnitude back: "-5"
        // gives 5 and then 4294967291. A magnitude beyond 32 bits gives UINT32_MAX.
        unsigned long long magnitude = 0ull - v;
        return magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude));
    }
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

namespace {

// The end comes from lastSize() and not from the size asked for, because the allocator may give
// less. Another allocation in between would make the bounds wrong.
SafePointer newBlock(ScriptAddress block)
{
    return block ? SafePointer{block, block, block + lastSize()} : nullPointer();
}

Value* mallocBuiltin(Value* r)
{
    return resultPointer(r, newBlock(trackedAlloc(unsignedArgument(1), kScriptHeapTag)));
}

Value* callocBuiltin(Value* r)
{
    uint32_t size = unsignedArgument(1) * unsignedArgument(2);  // the 32-bit product
    return resultPointer(r, newBlock(trackedAlloc(size, kScriptHeapTag)));
}

Value* reallocBuiltin(Value* r)
{
    ScriptAddress block = pointerArgument(1).address;
    uint32_t size = unsignedArgument(2);
    if (!block) return resultPointer(r, newBlock(trackedAlloc(size, kScriptHeapTag)));
    // The order matters: null has already been handled as malloc, and a foreign block is refused
    // here before size 0 could free it.
    if (!isScriptHeapBlock(block)) return resultPointer(r, nullPointer());
    if (size == 0) {
        trackedFree(block);
        return resultPointer(r, nullPointer());
    }
    return resultPointer(r, newBlock(trackedRealloc(block, kScriptHeapTag, size)));
}

Value* freeBuiltin(Value* r)
{
    ScriptAddress block = pointerArgument(1).address;
    // A null or foreign pointer is ignored without an error.
    if (isScriptHeapBlock(block)) trackedFree(block);
    return resultInt(r, 0);
}

// Also serves atol, as both results are 32 bits wide. Text without a number gives 0.
Value* atoiBuiltin(Value* r)
{
    std::string text;
    readText(pointerArgument(1), text);
    return resultInt(r, clampedStrtol(text.c_str(), nullptr, 10));
}

Value* atofBuiltin(Value* r)
{
    std::string text;
    readText(pointerArgument(1), text);
    return resultDouble(r, std::strtod(text.c_str(), nullptr));
}

Value* getenvBuiltin(Value* r)
{
    std::string name;
    readText(pointerArgument(1), name);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (!value) return resultPointer(r, nullPointer());
    std::string text = value;
    ScriptAddress& copy = clibState().environmentCopies[name];
    // Pointers from an earlier getenv of this name end here. The reference writes the new address
    // into the map, so a failed allocation leaves 0 and the next call frees nothing twice.
    if (copy) trackedFree(copy);
    uint32_t size = static_cast<uint32_t>(text.size() + 1);
    copy = trackedAllocPermanent(size, 0);
    // A block shorter than the value is refused rather than filled with cut text; it stays in the
    // map and the next call frees it.
    if (!copy || lastSize() < size) return resultPointer(r, nullPointer());
    std::memcpy(interp->space.host(copy), text.c_str(), size);
    return resultPointer(r, {copy, copy, copy + size});
}

// putenv("name=value"): the process keeps its own copy of the text.
Value* putenvBuiltin(Value* r)
{
    std::string text;
    readText(pointerArgument(1), text);
    // Splits at the first '=', so "A=b=c" sets A to "b=c". Text with no '=' or no name before it
    // gives -1.
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return resultInt(r, -1);
    std::string name = text.substr(0, equals), value = text.substr(equals + 1);
    // An empty value removes the variable. The change is made in the host process's own
    // environment, so later getenv calls see it.
    int status = value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    return resultInt(r, status == 0 ? 0 : -1);
}

}  // namespace

void registerStdlibBuiltins()
{
    registerBuiltin("malloc", mallocBuiltin);
    registerBuiltin("calloc", callocBuiltin);
    registerBuiltin("realloc", reallocBuiltin);
    registerBuiltin("free", freeBuiltin);
    registerBuiltin("atoi", atoiBuiltin);
    registerBuiltin("atol", atoiBuiltin);
    registerBuiltin("atof", atofBuiltin);
    registerBuiltin("getenv", getenvBuiltin);
    registerBuiltin("putenv", putenvBuiltin);
}
