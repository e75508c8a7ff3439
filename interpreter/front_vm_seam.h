// The boundary between the interpreter's front end (preprocessor, lexer,
// parser, types) and its core (code, environment, symbols, virtual
// machine). Nothing crosses it but these two tables of hooks:
//   FrontHooks     what the front end asks of the core: messages, unit
//                  names, the symbol table and the storage of literals;
//   FrontEndHooks  what the core asks of the front end: input units,
//                  parsing, jump threading and type lists.
// installFrontEnd() (interpreter.h) fills both in, once, before
// initInterpreter. Tests install their own hooks; an unset FrontEndHooks
// hook is skipped, so the core runs alone with code assembled by hand.
#pragma once

#include <cstddef>
#include <cstdint>

struct FrontHooks {
    // Reports an error of the unit: only the first one of a unit is sent,
    // as "Error line %d: <text>\n"; every one fails the unit.
    void (*reportError)(const char* text);
    // Sends "Warning line %d: <text>\n".
    void (*reportWarning)(const char* text);
    // Fails the unit without sending anything.
    void (*failUnit)();
    // Hands a text to the message sink as it stands.
    void (*sendText)(const char* text);
    // The interned copy of a unit name (same text, same storage).
    const char* (*internUnitName)(const char* name);
    // Looks up (or enters, as a not-yet-declared identifier) `name` in the
    // given name space; `isTypedef` says whether it names a type.
    void* (*identifier)(const char* name, int nameSpace, bool* isTypedef);
    // Stores the bytes of a string literal (its zero included) where scripts
    // can reach them; gives the script address of the first byte.
    uint32_t (*storeLiteral)(const char* bytes, size_t length);
};

// The services in use are the state's frontHooks (vm/state.h). The
// message hooks default to the core's own reports (messages.h); the others
// intern nothing, enter no symbols and store literals nowhere (address 0).
FrontHooks defaultFrontHooks();

// Formatted reports through the hooks (texts are cut at 1024 characters).
void frontError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void frontWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void frontMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct CodeBlock;
struct TypeNode;

struct FrontEndHooks {
    // Preprocessor.
    void (*initPreprocessor)() = nullptr;
    // Pushes an input unit reading `text` (descriptor -2) whose symbols
    // carry `unitName`, its lines counted from the one after its first
    // `headerLines`; the unit is popped by the unit loop at its end.
    void (*pushTextInput)(char* text, const char* unitName, int32_t headerLines) = nullptr;
    // Ends the text unit of a compile whose parse stopped before the text's
    // end (at an end-of-input byte), with every unit it left above it.
    void (*popTextInput)() = nullptr;
    // Macro and input-unit counts, for the checkpoint.
    void (*preprocessorCounts)(int32_t* macroCount, int32_t* inputCount) = nullptr;
    // Pops the macros and input units added since the counts were taken.
    void (*rollbackPreprocessor)(int32_t macroCount, int32_t inputCount) = nullptr;
    // Include directories (the command switches I, R and L); false when
    // the path is refused.
    bool (*addIncludeDirectory)(const char* path) = nullptr;
    bool (*removeIncludeDirectory)(const char* path) = nullptr;
    void (*listIncludeDirectories)() = nullptr;
    // Line of the input unit on top of the input stack, and its unit name
    // (interned, compared by identity).
    int32_t (*inputLine)() = nullptr;
    const char* (*inputUnitName)() = nullptr;

    // Parser: reset the per-unit state and parse the unit on top of the
    // input stack into the environment's current CodeBlock, ending it with
    // HALT.
    void (*parseUnit)() = nullptr;

    // Types: a one-node type list of `kind` in tracked host memory
    // (permanent when asked), freeing a list with the descriptors it owns,
    // and the kind and flags of a list's first node.
    TypeNode* (*newTypeNode)(int32_t kind, bool permanent) = nullptr;
    void (*freeTypeList)(TypeNode* list) = nullptr;
    TypeNode* (*copyTypeList)(const TypeNode* list) = nullptr;
    int32_t (*typeKind)(const TypeNode* list) = nullptr;
    int32_t (*typeFlags)(const TypeNode* list) = nullptr;
    // Frees the type descriptors that only other descriptors still reach;
    // run after symbols have gone.
    void (*freeUnreachableTypes)() = nullptr;
};

// The state's frontEnd (vm/state.h) is the table in use.

// Current input position for messages and new symbols: the line is
// currentInputLine (vm/state.h), the unit name this.
const char* currentInputUnitName();
