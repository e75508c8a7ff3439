// The seam between the interpreter core and its front end (preprocessor,
// lexer, types, parser). The core calls the front end only through these
// hooks; the front end fills them in installFrontEnd() (its own function,
// called once before initInterpreter). Unset hooks are skipped, so the core
// runs alone with code assembled by hand.
#pragma once

#include <cstdint>

struct CodeBlock;
struct TypeNode;

struct FrontEndHooks {
    // Preprocessor.
    void (*initPreprocessor)() = nullptr;
    // Pushes an input unit reading `text` (descriptor -2) whose symbols
    // carry `unitName`; the unit is popped by the unit loop at its end.
    void (*pushTextInput)(char* text, const char* unitName) = nullptr;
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
    // HALT; then thread the jumps of a finished block.
    void (*parseUnit)() = nullptr;
    void (*threadJumps)(CodeBlock* block) = nullptr;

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

extern FrontEndHooks frontEnd;

// Current input position for messages and new symbols.
inline int32_t currentInputLine() { return frontEnd.inputLine ? frontEnd.inputLine() : 0; }
const char* currentInputUnitName();

// Hooks of the script C library: the table of files that scripts open.
struct ScriptFileHooks {
    void (*clearScriptFiles)() = nullptr;  // first compile: the table starts empty
    void (*closeScriptFiles)() = nullptr;  // game mode changes
};
extern ScriptFileHooks scriptFiles;
