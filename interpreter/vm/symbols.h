// The symbol table: one entry per declared name, in 101 buckets, each kept
// in descending order of scope level so that leaving a scope removes a
// prefix of every bucket.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"
#include "interpreter/vm/values.h"

struct TypeNode;

// Type kinds the core itself looks at (the full list is the front end's).
constexpr int32_t kKindStruct = 16;
constexpr int32_t kKindUnion = 17;
constexpr int32_t kKindArray = 19;
constexpr int32_t kKindFunction = 20;
constexpr int32_t kKindPrototype = 21;
constexpr int32_t kKindCommand = 23;
constexpr int32_t kKindHostBuiltin = 24;
constexpr int32_t kKindIdentifier = 364;  // read but not declared

constexpr uint8_t kTypeFlagConstant = 0x02;
constexpr uint8_t kTypeFlagTemporary = 0x10;

constexpr uint8_t kSymbolUnitPrivate = 0x40;
constexpr uint8_t kSymbolTypedef = 8;

enum NameSpace : uint8_t { kNameSpaceCommands = 0, kNameSpaceIdentifiers = 1, kNameSpaceTags = 2 };

struct SymbolEntry {
    uint32_t serial;
    SymbolEntry* next;
    char* name;  // own copy, tracked host memory
    uint8_t flags;
    uint8_t level;  // 1 = file level
    uint8_t nameSpace;
    TypeNode* typeList;
    Value value;  // data cell index (-1 before one is given), host wrapper id, command handler id
    const char* previousUnit;
    const char* unit;  // interned unit name, compared by identity
    // An interpreted function's code. The symbol owns the block record; it
    // owns the instruction array unless the binding has taken it over.
    CodeBlock* code;
    bool ownsCode;
    bool hostBuiltin;     // made by registerBuiltin: reset, never removed, by a rollback
    uint32_t functionId;  // callee id of an interpreted function, 0 if none
};

constexpr int32_t kSymbolBuckets = 101;

// h = 2h + c over the name's bytes read as signed, in 32 bits; the bucket
// is h as unsigned modulo 101. Other parts hash names the same way.
int32_t hashName(const char* name);

// The earlier state of a symbol that the unit compiling now has changed;
// `unit` is that unit's number.
struct PreservedSymbol {
    SymbolEntry* symbol;
    SymbolEntry earlier;
    bool hasCell;
    StackCell cell;
    uint32_t unit;
};

struct SymbolTable {
    SymbolEntry* buckets[kSymbolBuckets] = {};
    uint32_t serialCounter = 0;
    // Set by lookupSymbol when a name was skipped because it is private to
    // another unit.
    int32_t hiddenNameFlag = 0;
    uint32_t temporaryCounter = 0;
    std::vector<PreservedSymbol> preserved;
};

SymbolEntry* lookupSymbol(const char* name, int32_t nameSpace);
SymbolEntry* insertSymbol(int32_t nameSpace, const char* name, int32_t kind);
// Kind of a symbol's first type node, or -1 without types.
int32_t symbolKind(const SymbolEntry* symbol);
int32_t symbolTypeFlags(const SymbolEntry* symbol);

int32_t allocSymbolSlot(SymbolEntry* symbol);
SymbolEntry* newTemporarySymbol(int32_t level);

void relinkSymbolByLevel(SymbolEntry* symbol);
void unlinkSymbol(SymbolEntry* symbol);
void freeSymbol(SymbolEntry* symbol);
// A global aggregate's block that no name holds any more: it is freed by
// releaseRemovedGlobalBlocks, once no code can point into it.
void noteRemovedGlobalBlock(ScriptAddress block);
void dropSymbol(SymbolEntry* symbol);
void removeSymbolsFromLevel(int32_t level);
// Built-ins among them are reset, not removed, and go back to builtinUnit.
void removeSymbolsSince(uint32_t serial, const char* builtinUnit);
void resetBuiltinSymbol(SymbolEntry* symbol, const char* builtinUnit);
void adoptSymbolForUnit(SymbolEntry* symbol);
void renumberLevelSlots(int32_t a, int32_t level);
// Removes the temporaries whose first type node has the temporary mark.
void removeTemporarySymbols();
// Removes the symbols made since `serial` that are still not declared. A
// name read but never declared has one symbol that every token, record and
// declarator that read the name shares, so none of them may free it alone;
// they all go once the unit has been read.
void removeUndeclaredSymbolsSince(uint32_t serial);
// Removes every symbol whose unit name has this text.
void removeUnitSymbols(const char* unitName);

// A unit that changes a symbol it did not make (redeclares a variable,
// redefines or defines another unit's function, gives a built-in its
// prototype) first preserves it: the symbol's earlier fields, type list,
// code and global cell are kept aside, and the symbol goes on with a copy
// of its type. When the unit is kept the earlier state is freed; when it
// is rolled back it comes back, so a failed unit leaves no trace in the
// symbols that were there before it. `unit` numbers the unit (nested units
// have their own numbers); symbols of serial unitSerial or later are the
// unit's own and are not preserved.
void preserveSymbol(SymbolEntry* symbol, uint32_t unit, uint32_t unitSerial);
void keepPreservedSymbols(uint32_t unit);
void restorePreservedSymbols(uint32_t unit);

// Gives an interpreted function its code (the symbol owns it) and a callee
// id; while the settings' optimiseFunctions is set the code is optimised
// first. Replaces and frees code it owned before.
bool setFunctionCode(SymbolEntry* symbol, CodeBlock* code);

// Value of a keyword table: the first entry whose text equals `text`.
struct NameTableEntry {
    const char* text;
    int32_t value;
};
int32_t findInNameTable(const NameTableEntry* table, const char* text);
