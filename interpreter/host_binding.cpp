/*
 * Gives the host access to global cells, captured code and the removal of units. Cells are found
 * by symbol and then read or written by index, with each index checked against the top of the
 * global area. Captured code is taken, optimised, run in place of the environment's current code
 * and finally deleted by its owner. Removing a unit drops its names; the blocks recorded as
 * removed are freed by a separate, later call.
 */
#include "interpreter/interpreter.h"
#include "interpreter/clib/clib_math.h"
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_stdlib.h"
#include "interpreter/clib/clib_string.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/code.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/optimiser.h"
#include "interpreter/vm/symbols.h"
#include "interpreter/vm/vm.h"
#include "interpreter/vm/state.h"
#include <new>
#include <unordered_set>
#include <vector>

void registerCLibrary()
{
    registerMathBuiltins();
    registerStdioBuiltins();
    registerStdlibBuiltins();
    registerStringBuiltins();
}

bool isGlobalDeclared(const char* name)
{
    const SymbolEntry* s = lookupSymbol(name, kNameSpaceIdentifiers);
    // A name can be in the table without being declared, so finding an entry is not enough.
    return s && symbolKind(s) != kKindIdentifier;
}

namespace {

// The global cell of a file-level variable's symbol, -1 for any other.
int32_t cellOfSymbol(const SymbolEntry* s)
{
    if (!s || !interp->env || s->level != 1 || s->hostBuiltin || s->code) return -1;
    const int32_t kind = symbolKind(s);
    if (kind < 0 || kind == kKindIdentifier || kind == kKindFunction || kind == kKindPrototype) return -1;
    // For a variable the symbol's value is its cell index, which must lie below the top of the
    // global area.
    if (s->value.i < 0 || static_cast<uint32_t>(s->value.i) >= interp->env->globals.top) return -1;
    return s->value.i;
}

}  // namespace

int32_t globalCellOf(const char* name)
{
    return cellOfSymbol(lookupSymbol(name, kNameSpaceIdentifiers));
}

void repointGlobalCells(SafePointer from, SafePointer to)
{
    for (const SymbolEntry* bucket : interp->symbols.buckets)
        for (const SymbolEntry* s = bucket; s; s = s->next) {
            if (s->nameSpace != kNameSpaceIdentifiers) continue;
            const int32_t cell = cellOfSymbol(s);
            if (cell < 0) continue;
            const SafePointer p = globalCellPointer(cell);
            // All three fields must match. With from = {100, 100, 200}, a cell holding {120, 100,
            // 200} points into the same record but is left as it is.
            if (p.address == from.address && p.start == from.start && p.end == from.end) setGlobalCellPointer(cell, to);
        }
}

void setGlobalCellPointer(int32_t cell, SafePointer p)
{
    if (!interp->env || cell < 0 || static_cast<uint32_t>(cell) >= interp->env->globals.top) return;
    interp->env->globals.cells()[cell].value.p = p;
}

SafePointer globalCellPointer(int32_t cell)
{
    if (!interp->env || cell < 0 || static_cast<uint32_t>(cell) >= interp->env->globals.top) return nullPointer();
    return interp->env->globals.cells()[cell].value.p;
}

CodeBlock* takeOptimisedCode()
{
    CodeBlock taken;
    if (!takeCapturedCode(&taken)) return nullptr;
    CodeBlock* block = new (std::nothrow) CodeBlock(taken);
    if (!block) {
        // The capture was already handed over, so its contents must be freed here or they would
        // leak.
        freeCodeBlock(&taken);
        return nullptr;
    }
    optimiseCode(block);
    return block;
}

bool runCodeBlock(CodeBlock* block)
{
    if (!block || !interp->env) return false;
    InterpreterEnv* env = interp->env;
    // The block is copied into the environment for the run, and the code that was current is kept
    // aside. This lets a run start while other code is current.
    const CodeBlock saved = env->code;
    env->code = *block;
    bool ran = false;
    try {
        ran = runCode();
    } catch (...) {
        ran = false;
    }
    // The run may have validated the block: keep what it learnt.
    block->validated = env->code.validated;
    env->code = saved;
    return ran;
}

void deleteCodeBlock(CodeBlock* block)
{
    if (!block) return;
    freeCodeBlock(block);
    delete block;
}

void removeScriptUnit(const char* unitName)
{
    if (!unitName || !*unitName || findUnitName(unitName) < 0) return;
    removeUnitSymbols(unitName);
    removeUnitMacros(unitName);
    // The name goes last, so that it is still registered while its symbols and macros are removed
    // by it.
    removeUnitName(unitName);
}

void releaseRemovedGlobalBlocks(bool outsideCodeLives)
{
    InterpreterEnv* env = interp ? interp->env : nullptr;
    if (!env) return;
    if (outsideCodeLives) {
        env->removedBlocks.clear();
        return;
    }
    // A cell in use that still points at a block keeps it; a free slot's
    // cell holds what its removed symbol left there.
    const DataArea& globals = env->globals;
    std::vector<bool> free(globals.top, false);
    for (const FreeSlot& slot : env->freeSlots)
        if (slot.index >= 0 && uint32_t(slot.index) < globals.top) free[size_t(slot.index)] = true;
    std::unordered_set<ScriptAddress> held;
    // Blocks are compared by the start of the pointer, not its address, so a cell that points into
    // the middle of a block keeps it as well.
    for (uint32_t i = 0; i < globals.top; ++i)
        if (!free[i]) held.insert(globals.cells()[i].value.p.start);
    // A block may have been freed and its address reused since it was recorded. The serial tells
    // the recorded block from a later one at the same address.
    for (const RemovedBlock& r : env->removedBlocks)
        if (!held.count(r.block) && trackedBlockSerial(r.block, kGlobalBlockTag) == r.serial) trackedFree(r.block);
    env->removedBlocks.clear();
}
