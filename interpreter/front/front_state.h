// The front end's part of the interpreter state (vm/state.h), reached as
// frontState(): the preprocessor's input units, conditionals and macros,
// the lexer's line and token ring, the parser and the type descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interpreter/front/lexer.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor_internal.h"
#include "interpreter/front/types.h"
#include "interpreter/vm/state.h"

struct InputUnit;  // preprocessor_input.cpp
class PrototypeCollection;

struct PreprocessorState {
    // The stack of input units and the logical line being read.
    InputUnit* topUnit = nullptr;
    int unitDepth = 0;
    int pushedBack = -1;
    std::string lineBuffer;
    // The if-nesting level and the skip level (0 while lines are taken;
    // else the level whose group is skipped). `branchTaken` marks a group
    // skipped because one of its branches was already taken: none of its
    // later branches is taken.
    int ifLevel = 0;
    int skipLevel = 0;
    bool branchTaken = false;
    std::vector<std::string> includeDirectories;
    // The pointer-safety pragmas in force, innermost last, and the safety
    // they leave for new declarations.
    std::vector<char> pointerSafetyStack;
    int defaultPointerSafety = 1;
    // The function whose comment the next comment line becomes, if any.
    FunctionDescriptor* commentFunction = nullptr;
    std::string output;  // the line getPreprocessedLine hands out
    bool specialMacrosDefined = false;
    // The macro table; the indices of the macros being expanded; what the
    // expansion of the current line may still add.
    std::vector<Macro> macros;
    int activeMacros[activeLimit];
    size_t expansionBudget = expansionLimit;
    bool oversized = false;
    // Where each macro is in `macros`, by the hash of its name; made again
    // whenever macros leave the table and the places after them move.
    std::unordered_multimap<uint32_t, int> macroPlaces;
    // What the scans of the current text unit may still read, and have read
    // (see scanWorkFactor).
    size_t scanWorkAllowed = 0;
    size_t scanWorkDone = 0;
};

struct LexerState {
    const unsigned char* line = reinterpret_cast<const unsigned char*>("");
    size_t pos = 0;
    int linesPassed = 0;
    int nameSpace = 1;
    // The declaration text being kept: from keptFrom in keptText, the
    // current line starting at lineStart.
    bool keepingText = false;
    std::string keptText;
    size_t keptFrom = 0;
    size_t lineStart = 0;
    // The last three tokens; `waiting` of them retracted, `retractable`
    // more may be.
    Token ring[3];
    int ringIndex = 0;
    int waiting = 0;
    int retractable = 0;
};

struct TypeState {
    // Every descriptor alive, for freeUnreachableDescriptors.
    std::unordered_set<StructDescriptor*> liveStructs;
    std::unordered_set<FunctionDescriptor*> liveFunctions;
    // What a function descriptor's end frees besides itself (none when unset).
    void (*releaseFunctionResources)(FunctionDescriptor* descriptor) = nullptr;
};

struct FrontState {
    PreprocessorState preprocessor;
    LexerState lexer;
    ParserState parser;
    int switchCounter = 0;
    // Depths of the input stack below each pushed text, innermost last.
    std::vector<int> textDepths;
    TypeState types;
    // The prototype collection in use (null: none) and the probe that may
    // stop it for a while (null: always collect).
    PrototypeCollection* prototypes = nullptr;
    bool (*prototypesCollectable)() = nullptr;
};

inline FrontState& frontState()
{
    return *interp->front;
}
