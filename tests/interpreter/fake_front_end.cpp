/*
 * Plugs a line-by-line command reader into the interpreter's front-end hooks, so units can be
 * compiled without a real parser. The interpreter pushes a text onto a stack of inputs, then parse
 * reads the top one, declares symbols, emits instructions and pops it. The line and unit-name
 * hooks read the same stack, which ties messages to the command being read. Results that tests
 * look at are left in static members.
 */
#include "tests/interpreter/fake_front_end.h"

#include <cstring>
#include <sstream>
#include <vector>
#include "interpreter/vm/state.h"

// These hold what the latest matching command found or made; install and uninstall do not reset
// them, so a test sees older values until its own command runs.
SymbolEntry* FakeFrontEnd::found = nullptr;
bool FakeFrontEnd::hidden = false;
ScriptAddress FakeFrontEnd::lastString = 0;
ScriptAddress FakeFrontEnd::lastArray = 0;

namespace {

namespace fake {
// The node behind the opaque TypeNode pointer. The hooks cast without checking, so they may be
// given only nodes made by newNode.
struct Node {
    int32_t kind;
    int32_t flags;
};
}  // namespace fake

struct Input {
    std::string text;
    // Kept as a bare pointer, unlike the text, so the name must outlive this entry.
    const char* unit;
    int32_t line;
};
std::vector<Input> inputs;

// Gives null when the allocation fails; a permanent node is marked after it is made.
TypeNode* newNode(int32_t kind, bool permanent)
{
    auto* n = static_cast<fake::Node*>(trackedAllocHost(sizeof(fake::Node), 0));
    if (!n) return nullptr;
    n->kind = kind;
    if (permanent) setMemoryMark(n, kMarkPermanent);
    return reinterpret_cast<TypeNode*>(n);
}
void freeList(TypeNode* list)
{
    trackedFreeHost(list);
}
int32_t kindOf(const TypeNode* list)
{
    return reinterpret_cast<const fake::Node*>(list)->kind;
}
int32_t flagsOf(const TypeNode* list)
{
    return reinterpret_cast<const fake::Node*>(list)->flags;
}

// Writes into the node the symbol already has, so s->typeList must not be null.
void setKind(SymbolEntry* s, int32_t kind)
{
    reinterpret_cast<fake::Node*>(s->typeList)->kind = kind;
}

// A known name keeps its symbol but gets its level, flags and kind set again and another slot
// allocated; null means the symbol could not be inserted.
SymbolEntry* declare(const std::string& name, uint8_t flags)
{
    SymbolEntry* s = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
    if (!s) s = insertSymbol(kNameSpaceIdentifiers, name.c_str(), kKindIdentifier);
    if (!s) return nullptr;
    s->level = 1;
    s->flags = flags;
    setKind(s, 6);
    allocSymbolSlot(s);
    return s;
}

void parse()
{
    // This reference points into the vector, so nothing may push another input until the loop has
    // ended.
    Input& in = inputs.back();
    CodeBlock* code = &interp->env->code;
    std::istringstream lines(in.text);
    std::string line;
    while (std::getline(lines, line)) {
        ++in.line;
        std::istringstream words(line);
        std::string command, name;
        words >> command >> name;
        if (command == "int" || command == "static") {
            declare(name, command == "static" ? kSymbolUnitPrivate : 0);
        } else if (command == "array") {
            uint32_t bytes = 0;
            words >> bytes;
            if (SymbolEntry* s = declare(name, 0)) {
                setKind(s, kKindArray);
                ScriptAddress b = trackedAlloc(bytes, 0);
                // The cell holds the block's address, its start and its end, which bounds access
                // to the block; s->value.i is the cell's index.
                interp->env->globals.cells()[s->value.i].value.p = {b, b, b + lastSize()};
                FakeFrontEnd::lastArray = b;
            }
        } else if (command == "use") {
            FakeFrontEnd::found = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
            FakeFrontEnd::hidden = interp->symbols.hiddenNameFlag != 0;
        } else if (command == "string") {
            FakeFrontEnd::lastString = internStringConstant(name.c_str(), static_cast<uint32_t>(name.size()));
        } else if (command == "alloc") {
            // std::stoul throws when the word is not a number, so alloc needs one.
            trackedAlloc(static_cast<uint32_t>(std::stoul(name)), 0);
        } else if (command == "set" || command == "result") {
            SymbolEntry* s = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
            if (!s) {
                // The unit goes on with its next line after this error and still gets its HALT.
                reportError("Unknown identifier %s", name.c_str());
                continue;
            }
            if (command == "set") {
                int32_t v = 0;
                words >> v;
                emitInstruction(v, code, op::CONST_I, 0);
                emitInstruction(s->value.i, code, op::STORE_VAR_I, 0);
            } else {
                emitInstruction(s->value.i, code, op::LOAD_VAR_I, 0);
            }
        } else if (command == "call") {
            // An unknown name is not reported here; the code is emitted with 0 in place of the
            // symbol's value.
            SymbolEntry* s = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
            emitInstruction(1, code, op::GROW, 0);
            emitInstruction(s ? s->value.i : 0, code, op::CONST_I, 0);
            emitInstruction(1, code, op::GROW, 0);
            emitInstruction(0, code, op::CONST_I, 0);
            emitInstruction(0, code, op::HOST_CALL, 1);
        } else if (command == "redeclare") {
            SymbolEntry* s = lookupSymbol(name.c_str(), kNameSpaceIdentifiers);
            if (s) {
                adoptSymbolForUnit(s);
                freeList(s->typeList);
                s->typeList = newNode(kKindPrototype, false);
            }
        } else if (command == "error") {
            reportError("Syntax error");
        } else if (command == "warning") {
            reportWarning("Careful");
        }
    }
    emitInstruction(0, code, op::HALT, 0);
    // Popped last, so the messages above could still ask for this input's line and unit.
    inputs.pop_back();
}

}  // namespace

void FakeFrontEnd::install()
{
    interp->frontEnd.pushTextInput = [](char* text, const char* unit, int32_t headerLines) {
        inputs.push_back({text, unit, -headerLines});
    };
    interp->frontEnd.inputLine = [] { return inputs.empty() ? 0 : inputs.back().line; };
    // With no input being read, the name comes from the environment's current code block.
    interp->frontEnd.inputUnitName = [] { return inputs.empty() ? interp->env->code.unitName : inputs.back().unit; };
    interp->frontEnd.parseUnit = parse;
    interp->frontEnd.newTypeNode = newNode;
    interp->frontEnd.freeTypeList = freeList;
    interp->frontEnd.typeKind = kindOf;
    interp->frontEnd.typeFlags = flagsOf;
}

void FakeFrontEnd::uninstall()
{
    // Puts a default table in place of the hooks and drops inputs that were never parsed.
    interp->frontEnd = FrontEndHooks{};
    inputs.clear();
}
