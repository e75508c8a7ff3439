/*
 * Keeps the declared names in hash chains and undoes or keeps what a unit changed in them. A
 * lookup walks one chain from its head, so inner scopes are found first once relinkSymbolByLevel
 * has placed a symbol by its level. Removals end in freeSymbol, which expects a symbol already out
 * of its chain. Serial numbers order symbols by age: a failed unit's own symbols go by serial,
 * while an older symbol it changes passes through preserveSymbol and then keepPreservedSymbols or
 * restorePreservedSymbols. Front-end work goes through hooks that may be unset.
 */
#include "interpreter/vm/symbols.h"

#include <cstdio>
#include <cstring>
#include <cstddef>
#include <vector>

#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/optimiser.h"
#include "interpreter/vm/state.h"

namespace {

SymbolEntry** bucketOf(const char* name)
{
    return &interp->symbols.buckets[hashName(name)];
}

// True for a symbol that owns a global data cell.
bool ownsGlobalCell(const SymbolEntry* s)
{
    // value.i is a cell index only when the other tests hold; for a built-in or a command it is an
    // id and must not index the globals.
    return s->level == 1 && s->nameSpace == kNameSpaceIdentifiers && s->flags != kSymbolTypedef && !s->hostBuiltin &&
           !(symbolTypeFlags(s) & kTypeFlagConstant) && s->value.i >= 0 && !s->code;
}

void freeCode(CodeBlock* code, bool owned)
{
    if (!code) return;
    // The block record is freed either way; `owned` decides only about what freeCodeBlock
    // releases.
    if (owned) freeCodeBlock(code);
    trackedFreeHost(code);
}

bool isPreservedCode(const CodeBlock* code)
{
    // preserveSymbol copies the code pointer, so a symbol and its earlier state share one block
    // until the unit replaces it.
    for (const PreservedSymbol& p : interp->symbols.preserved)
        if (p.earlier.code == code) return true;
    return false;
}

void freeOwnedCode(SymbolEntry* s)
{
    if (!isPreservedCode(s->code)) freeCode(s->code, s->ownsCode);
    s->code = nullptr;
    s->ownsCode = false;
    // The VM's remembered callee checks hold only while the code generation stands, so a change of
    // code has to be noted.
    noteCodeChange();
}

// Frees an earlier state that is no longer wanted (what the symbol still
// shares with it stays).
void dropEarlierState(const PreservedSymbol& p, const SymbolEntry* now)
{
    if (interp->frontEnd.freeTypeList && p.earlier.typeList) interp->frontEnd.freeTypeList(p.earlier.typeList);
    if (p.earlier.code != (now ? now->code : nullptr)) freeCode(p.earlier.code, p.earlier.ownsCode);
}

// A symbol freed while its earlier state is kept takes that state with it.
void forgetPreserved(const SymbolEntry* s)
{
    // Counting down, erase shifts only entries already visited.
    for (size_t k = interp->symbols.preserved.size(); k-- > 0;)
        if (interp->symbols.preserved[k].symbol == s) {
            dropEarlierState(interp->symbols.preserved[k], s);
            interp->symbols.preserved.erase(interp->symbols.preserved.begin() + static_cast<std::ptrdiff_t>(k));
        }
}

// Unlinks and frees every symbol the predicate picks.
template <typename Predicate> void removeSymbolsWhere(Predicate picked)
{
    for (SymbolEntry*& head : interp->symbols.buckets)
        for (SymbolEntry** link = &head; *link;) {
            SymbolEntry* s = *link;
            if (picked(s)) {
                *link = s->next;
                // link stays where it is: it already holds the successor, which was read before s
                // is freed.
                freeSymbol(s);
            } else {
                link = &s->next;
            }
        }
}

}  // namespace

// The result lies in 0..100 and indexes the buckets unchecked. "ab" gives 97, then 2 * 97 + 98 =
// 292, and 292 % 101 = bucket 90.
int32_t hashName(const char* name)
{
    uint32_t h = 0;
    for (const char* c = name; *c; ++c)
        h = 2 * h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return static_cast<int32_t>(h % kSymbolBuckets);
}

int32_t symbolKind(const SymbolEntry* s)
{
    return s->typeList && interp->frontEnd.typeKind ? interp->frontEnd.typeKind(s->typeList) : -1;
}

int32_t symbolTypeFlags(const SymbolEntry* s)
{
    return s->typeList && interp->frontEnd.typeFlags ? interp->frontEnd.typeFlags(s->typeList) : 0;
}

SymbolEntry* lookupSymbol(const char* name, int32_t nameSpace)
{
    // Cleared on entry, so the flag speaks of the latest lookup only.
    interp->symbols.hiddenNameFlag = 0;
    const char* unit = currentInputUnitName();
    for (SymbolEntry* s = *bucketOf(name); s; s = s->next) {
        if (s->nameSpace != nameSpace || std::strcmp(s->name, name) != 0) continue;
        // The search goes on past a hidden symbol, so a visible one further down is still found;
        // the flag then stays 1 beside a non-null result.
        if ((s->flags & kSymbolUnitPrivate) && s->unit != unit) {
            interp->symbols.hiddenNameFlag = 1;
            continue;
        }
        return s;
    }
    return nullptr;
}

// Links the symbol at the head of its bucket whatever its level; once the level is set,
// relinkSymbolByLevel must put it in order. On a failed allocation of the entry or its name
// nothing has been linked.
SymbolEntry* insertSymbol(int32_t nameSpace, const char* name, int32_t kind)
{
    auto* s = static_cast<SymbolEntry*>(trackedAllocHost(sizeof(SymbolEntry), 3));
    if (!s) return nullptr;
    s->name = duplicateString(name);
    if (!s->name) {
        trackedFreeHost(s);
        return nullptr;
    }
    s->serial = ++interp->symbols.serialCounter;
    SymbolEntry** bucket = bucketOf(name);
    s->next = *bucket;
    *bucket = s;
    s->nameSpace = static_cast<uint8_t>(nameSpace);
    s->value.i = -1;
    s->typeList = interp->frontEnd.newTypeNode ? interp->frontEnd.newTypeNode(kind, false) : nullptr;
    s->unit = currentInputUnitName();
    return s;
}

// The level picks the area, so it must be set before this call. On failure value.i keeps its old
// content.
int32_t allocSymbolSlot(SymbolEntry* symbol)
{
    int32_t index = allocDataSlot(symbol->level);
    if (index < 0) return -1;
    symbol->value.i = index;
    DataArea& area = symbol->level == 1 ? interp->env->globals : interp->env->locals;
    area.cells()[index] = StackCell{};
    return index;
}

SymbolEntry* newTemporarySymbol(int32_t level)
{
    char name[32];
    std::snprintf(name, sizeof name, "__TeMp%u", ++interp->symbols.temporaryCounter);
    SymbolEntry* s = insertSymbol(kNameSpaceIdentifiers, name, kKindIdentifier);
    if (!s) return nullptr;
    s->level = static_cast<uint8_t>(level);
    relinkSymbolByLevel(s);
    // Without a free slot the symbol is still returned, with value.i at -1.
    allocSymbolSlot(s);
    return s;
}

// Places the symbol before the first one of its own or a lower level, so the newest of a level is
// found first: a new level 2 in a chain 3, 2, 1 gives 3, new 2, 2, 1.
void relinkSymbolByLevel(SymbolEntry* symbol)
{
    unlinkSymbol(symbol);
    SymbolEntry** link = bucketOf(symbol->name);
    while (*link && (*link)->level > symbol->level) link = &(*link)->next;
    symbol->next = *link;
    *link = symbol;
}

void unlinkSymbol(SymbolEntry* symbol)
{
    // A symbol that is not in its chain is left untouched.
    for (SymbolEntry** link = bucketOf(symbol->name); *link; link = &(*link)->next)
        if (*link == symbol) {
            *link = symbol->next;
            symbol->next = nullptr;
            return;
        }
}

void freeSymbol(SymbolEntry* s)
{
    // Comes before freeOwnedCode, which would spare a block still shared with a listed earlier
    // state and so never free it.
    forgetPreserved(s);
    freeOwnedCode(s);
    if (s->functionId) releaseScriptFunction(s->functionId);
    // A file-level aggregate keeps its block: compiled code of other units
    // may still point into it. The block goes with its unit's rollback, or
    // once no such code is left (releaseRemovedGlobalBlocks).
    if (ownsGlobalCell(s) && static_cast<uint32_t>(s->value.i) < interp->env->globals.top) {
        const StackCell& cell = interp->env->globals.cells()[s->value.i];
        // The cell may be a plain variable's, whose start word names no block;
        // noteRemovedGlobalBlock then gets serial 0 and records nothing.
        noteRemovedGlobalBlock(cell.value.p.start);
        pushFreeSlot(s->value.i, cell);
    }
    // The types go after the cell test, because ownsGlobalCell reads the constant flag from them.
    if (interp->frontEnd.freeTypeList && s->typeList) interp->frontEnd.freeTypeList(s->typeList);
    trackedFreeHost(s->name);
    trackedFreeHost(s);
}

void noteRemovedGlobalBlock(ScriptAddress block)
{
    if (const uint32_t serial = trackedBlockSerial(block, kGlobalBlockTag))
        interp->env->removedBlocks.push_back({block, serial});
}

void dropSymbol(SymbolEntry* symbol)
{
    unlinkSymbol(symbol);
    freeSymbol(symbol);
}

void removeSymbolsFromLevel(int32_t level)
{
    // Stops at the first lower level, which is right only while the chains are in descending order
    // of level.
    for (SymbolEntry*& head : interp->symbols.buckets)
        while (head && head->level >= level) {
            SymbolEntry* s = head;
            head = s->next;
            freeSymbol(s);
        }
}

// value, with the host wrapper id in it, is left as it was.
void resetBuiltinSymbol(SymbolEntry* s, const char* builtinUnit)
{
    if (interp->frontEnd.freeTypeList && s->typeList) interp->frontEnd.freeTypeList(s->typeList);
    s->typeList = interp->frontEnd.newTypeNode ? interp->frontEnd.newTypeNode(kKindHostBuiltin, true) : nullptr;
    s->unit = builtinUnit;
}

// The bound is inclusive: with serial 50, symbol 49 stays and 50 goes. Chains are not ordered by
// serial, so each is walked to its end.
void removeSymbolsSince(uint32_t serial, const char* builtinUnit)
{
    for (SymbolEntry*& head : interp->symbols.buckets)
        for (SymbolEntry** link = &head; *link;) {
            SymbolEntry* s = *link;
            if (s->serial < serial) {
                link = &s->next;
            } else if (s->hostBuiltin) {
                resetBuiltinSymbol(s, builtinUnit);
                link = &s->next;
            } else {
                *link = s->next;
                freeSymbol(s);
            }
        }
}

// The new serial makes the symbol count as the current unit's own. preserveSymbol must therefore
// run first: afterwards it would skip the symbol.
void adoptSymbolForUnit(SymbolEntry* s)
{
    s->serial = ++interp->symbols.serialCounter;
    s->previousUnit = s->unit;
    s->unit = currentInputUnitName();
}

// Replaces slot v by -a - v: a = 2 turns 3 into -5, and a = -10 turns 3 into 7. Slots already
// negative are left alone.
void renumberLevelSlots(int32_t a, int32_t level)
{
    for (SymbolEntry* head : interp->symbols.buckets)
        for (SymbolEntry* s = head; s && s->level >= level; s = s->next)
            if (s->level == level && s->nameSpace == kNameSpaceIdentifiers && s->value.i >= 0)
                s->value.i = -a - s->value.i;
}

void removeTemporarySymbols()
{
    removeSymbolsWhere([](const SymbolEntry* s) { return (symbolTypeFlags(s) & kTypeFlagTemporary) != 0; });
}

void removeUndeclaredSymbolsSince(uint32_t serial)
{
    removeSymbolsWhere([serial](const SymbolEntry* s) {
        return s->serial >= serial && !s->hostBuiltin && symbolKind(s) == kKindIdentifier;
    });
}

void removeUnitSymbols(const char* unitName)
{
    // Compared as text, so unitName need not be the interned pointer that lookupSymbol relies on.
    removeSymbolsWhere([unitName](const SymbolEntry* s) { return s->unit && std::strcmp(s->unit, unitName) == 0; });
    if (interp->frontEnd.freeUnreachableTypes) interp->frontEnd.freeUnreachableTypes();
}

void preserveSymbol(SymbolEntry* s, uint32_t unit, uint32_t unitSerial)
{
    if (!s || s->serial >= unitSerial) return;
    // One entry per unit: a second would record a state the unit has already changed.
    for (const PreservedSymbol& p : interp->symbols.preserved)
        if (p.symbol == s && p.unit == unit) return;
    PreservedSymbol p{s, *s, false, StackCell{}, unit};
    DataArea& globals = interp->env->globals;
    if (ownsGlobalCell(s) && static_cast<uint32_t>(s->value.i) < globals.top) {
        p.hasCell = true;
        // Only the cell is saved, not the contents of a block it points to.
        p.cell = globals.cells()[s->value.i];
    }
    interp->symbols.preserved.push_back(p);
    // The symbol goes on with a copy of its type; its code stays until the
    // unit replaces it, and then stays with the earlier state.
    s->typeList = s->typeList && interp->frontEnd.copyTypeList ? interp->frontEnd.copyTypeList(s->typeList) : nullptr;
}

void keepPreservedSymbols(uint32_t unit)
{
    // The list is used as a stack and the loop stops at another unit's entry, so a nested unit
    // must be settled before the one around it.
    while (!interp->symbols.preserved.empty() && interp->symbols.preserved.back().unit == unit) {
        PreservedSymbol p = interp->symbols.preserved.back();
        interp->symbols.preserved.pop_back();
        dropEarlierState(p, p.symbol);
    }
}

// In a rollback this has to run before removeSymbolsSince: it brings back the old serial of an
// adopted symbol, which would otherwise be removed as the unit's own.
void restorePreservedSymbols(uint32_t unit)
{
    while (!interp->symbols.preserved.empty() && interp->symbols.preserved.back().unit == unit) {
        PreservedSymbol p = interp->symbols.preserved.back();
        interp->symbols.preserved.pop_back();
        SymbolEntry* s = p.symbol;
        // Equal pointers mean the unit never replaced the code, and the earlier state needs that
        // block.
        if (s->code != p.earlier.code) freeCode(s->code, s->ownsCode);
        if (s->functionId && s->functionId != p.earlier.functionId) releaseScriptFunction(s->functionId);
        if (interp->frontEnd.freeTypeList && s->typeList) interp->frontEnd.freeTypeList(s->typeList);
        // Unlinked before the fields are overwritten, since the saved next pointer may be out of
        // date; relinkSymbolByLevel then finds the place anew.
        unlinkSymbol(s);
        *s = p.earlier;
        noteCodeChange();
        s->next = nullptr;
        relinkSymbolByLevel(s);
        // value.i is the earlier index again, the one the cell was saved from.
        if (p.hasCell) interp->env->globals.cells()[s->value.i] = p.cell;
    }
}

// `code` must not be the block the symbol already owns, which is freed first. An existing callee
// id is kept, so ids held by scripts reach the new code. False means that no id could be given.
bool setFunctionCode(SymbolEntry* symbol, CodeBlock* code)
{
    freeOwnedCode(symbol);
    if (code && interp->settings.optimiseFunctions) optimiseCode(code);
    symbol->code = code;
    symbol->ownsCode = code != nullptr;
    noteCodeChange();
    if (!symbol->functionId) symbol->functionId = registerScriptFunction(symbol);
    return symbol->functionId != 0;
}

// The table ends at a null text. A miss gives 0, the same as an entry whose value is 0.
int32_t findInNameTable(const NameTableEntry* table, const char* text)
{
    for (const NameTableEntry* e = table; e->text; ++e)
        if (std::strcmp(e->text, text) == 0) return e->value;
    return 0;
}
