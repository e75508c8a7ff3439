#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include <cstring>

ScriptBindingState& scriptState()
{
    static ScriptBindingState state;
    return state;
}

bool isScriptIdentifier(const char* name)
{
    if (!name || !*name) return false;
    for (const char* c = name; *c; ++c) {
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || *c == '_';
        if (!letter && !(c != name && *c >= '0' && *c <= '9')) return false;
    }
    return true;
}

void bindCell(int32_t cell, const stActorVars* block)
{
    if (cell >= 0) setGlobalCellPointer(cell, {actorRecordAddress(block), 0, 0xFFFFFFFFu});
}

void bindActorVariables(const stActorVars* block)
{
    const ScriptAddress base = actorRecordAddress(block);
    for (const stActorVarBinding& v : scriptState().actorVars) {
        const ScriptAddress field = base + v.offset;
        if (v.pointer)
            setGlobalCellPointer(v.cell, {field, field, field + v.size});
        else
            setGlobalCellPointer(v.cell, {field, 0, 0xFFFFFFFFu});
    }
}

bool bindActorName(const char* name, const stActorVars* block)
{
    return bindActorNameAt(name, actorRecordAddress(block));
}

bool bindActorNameAt(const char* name, ScriptAddress address)
{
    if (!isScriptIdentifier(name)) return false;
    const int32_t cell = globalCellOf(name);
    if (cell >= 0) {
        setGlobalCellPointer(cell, {address, 0, 0xFFFFFFFFu});
        return true;
    }
    if (isGlobalDeclared(name)) return false;  // a function or a type of that name
    return compileFormatted("Actor %s @ %u;", name, address);
}

void removeSymbolIfDefined(const char* name)
{
    if (isScriptIdentifier(name) && isGlobalDeclared(name)) compileFormatted(":rm %s", name);
}

namespace {

stActorVars* freshBlock(stActorVars* old, size_t oldSize, size_t size)
{
    if (old) freeActorRecord(old, oldSize);
    return allocActorRecord(size);
}

}  // namespace

void resizeSpecialBlocks()
{
    ScriptBindingState& s = scriptState();
    static size_t allocated = 0;
    s.placeholder = freshBlock(s.placeholder, allocated, s.blockSize);
    s.invalid = freshBlock(s.invalid, allocated, s.blockSize);
    s.initial = freshBlock(s.initial, allocated, s.blockSize);
    allocated = s.blockSize;
    if (s.invalid) {
        setRecordName(s.invalid->name, sizeof s.invalid->name, "invalid actor");
        s.invalid->cloneindex = -1;
    }
}
