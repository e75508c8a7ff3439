/*
 * Joins the front end to the interpreter core. installFrontEnd fills the table of function
 * pointers through which the core drives the preprocessor, the parser and the type nodes, and sets
 * the hooks through which the lexer asks for symbols and literal storage. A literal is recorded
 * with the function being defined, whose release frees it, or goes to the environment's pool.
 * Pushed texts are tracked by input stack depth, so each push needs its own pop.
 */
#include "interpreter/interpreter.h"

#include "interpreter/vm/compile.h"
#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/front/parser.h"
#include "interpreter/front/preprocessor.h"
#include "interpreter/vm/state.h"
#include "interpreter/front/front_state.h"

#include <cstring>
#include <vector>

namespace {

// Every identifier the lexer reads has a symbol: a name never declared gets
// a provisional one at the current level.
void* identifierSymbol(const char* name, int nameSpace, bool* isTypedef)
{
    SymbolEntry* s = lookupSymbol(name, nameSpace);
    if (!s) {
        s = insertSymbol(nameSpace, name, KIND_UNDECLARED);
        // The level is set after insertion, so the symbol has to be linked again to take its place
        // under that level.
        if (s) {
            s->level = uint8_t(frontState().parser.level);
            relinkSymbolByLevel(s);
        }
    }
    *isTypedef = s && (s->flags & 0x0F) == STORAGE_TYPEDEF;
    return s;
}

// A literal inside a function definition belongs to the function; any
// other one is interned in the environment's pool, where it outlives the
// unit's code.
uint32_t storeLiteral(const char* bytes, size_t length)
{
    // The length counts the closing zero, so an empty literal still has length 1, and the pool is
    // given the length without it. A result of 0 means that nothing was stored.
    if (length == 0 || length > 0x7FFFFFFF) return 0;
    FunctionDescriptor* owner = definedFunction();
    if (!owner) return internStringConstant(bytes, uint32_t(length - 1));
    ScriptAddress block = trackedAlloc(uint32_t(length), 2);
    // The copy below writes the full length, so a block that came out shorter is given back
    // instead of being overrun.
    if (block && lastSize() < length) {
        trackedFree(block);
        return 0;
    }
    if (!block) return 0;
    std::memcpy(interp->space.host(block), bytes, length);
    // releaseFunctionBlocks frees what is on this list; a block left off it would stay allocated
    // after the function is gone.
    owner->strings.push_back(block);
    return block;
}

// What a function's code used goes with the function: its literals, its
// initialiser images, and its static aggregates with their global cells.
void releaseFunctionBlocks(FunctionDescriptor* descriptor)
{
    for (uint32_t literal : descriptor->strings) trackedFree(literal);
    for (uint32_t image : descriptor->images) trackedFree(image);
    DataArea& globals = interp->env->globals;
    for (int32_t cell : descriptor->staticBlocks) {
        if (cell < 0 || uint32_t(cell) >= globals.top) continue;
        // The address of the block is held in the cell itself, so the block is freed before the
        // cell is blanked and its slot offered for reuse.
        trackedFree(globals.cells()[cell].value.p.start);
        globals.cells()[cell] = StackCell{};
        pushFreeSlot(cell, globals.cells()[cell]);
    }
    // With the lists emptied, a second call for the same descriptor frees nothing twice.
    descriptor->strings.clear();
    descriptor->images.clear();
    descriptor->staticBlocks.clear();
}

void pushText(char* text, const char* unitName, int32_t headerLines)
{
    // The depth is noted before the push, so popText also removes units opened on top of the text:
    // with 1 noted and the stack at 3, it pops until the depth is 1 again.
    frontState().textDepths.push_back(inputUnitDepth());
    pushTextUnit(text, std::strlen(text), unitName, headerLines);
}

void popText()
{
    // A pop without a matching push does nothing.
    if (frontState().textDepths.empty()) return;
    const int depth = frontState().textDepths.back();
    frontState().textDepths.pop_back();
    while (inputUnitDepth() > depth && !atBottomUnit()) popInputUnit();
}

void counts(int32_t* macros, int32_t* includes)
{
    *macros = macroCount();
    *includes = includeDirectoryCount();
}

void rollback(int32_t macros, int32_t includes)
{
    rollbackPreprocessor(macros, includes);
}

int32_t inputLine()
{
    return inputUnitLine();
}

TypeNode* typeNode(int32_t kind, bool)
{
    return newTypeNode(uint16_t(kind));
}
// Reads the head node alone, so the list must not be null.
int32_t typeKindOf(const TypeNode* list)
{
    return list->kind;
}
int32_t typeFlagsOf(const TypeNode* list)
{
    return list->flags;
}
void initInput()
{
    initPreprocessor();
}

// The core's services the front end uses, over the default message hooks.
void setCoreServices(FrontHooks& hooks)
{
    hooks.internUnitName = addUnitName;
    hooks.identifier = identifierSymbol;
    hooks.storeLiteral = storeLiteral;
}

}  // namespace

void installFrontEnd()
{
    // Just the three services are replaced here, so message hooks already set in frontHooks stay
    // as they are.
    setCoreServices(interp->frontHooks);
    interp->installedFrontHooks = defaultFrontHooks();
    setCoreServices(interp->installedFrontHooks);
    frontState().types.releaseFunctionResources = releaseFunctionBlocks;

    interp->frontEnd.initPreprocessor = initInput;
    interp->frontEnd.pushTextInput = pushText;
    interp->frontEnd.popTextInput = popText;
    interp->frontEnd.preprocessorCounts = counts;
    interp->frontEnd.rollbackPreprocessor = rollback;
    interp->frontEnd.inputLine = inputLine;
    interp->frontEnd.inputUnitName = currentUnitName;
    interp->frontEnd.parseUnit = parseUnit;
    interp->frontEnd.newTypeNode = typeNode;
    interp->frontEnd.freeTypeList = freeTypeList;
    interp->frontEnd.copyTypeList = copyTypeList;
    interp->frontEnd.typeKind = typeKindOf;
    interp->frontEnd.typeFlags = typeFlagsOf;
    interp->frontEnd.freeUnreachableTypes = freeUnreachableDescriptors;
}
