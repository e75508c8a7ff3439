#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include "runtime/game/gamecontrol.h"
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

namespace {

// A whole block, as a bound variable's cell holds it: its address bounded
// by the block, so that the variable's address reaches no further.
SafePointer blockPointer(ScriptAddress address)
{
    return {address, address, address + uint32_t(scriptState().blockSize)};
}

}  // namespace

void bindCell(int32_t cell, const stActorVars* block)
{
    if (cell >= 0) setGlobalCellPointer(cell, blockPointer(actorRecordAddress(block)));
}

void bindActorVariables(const stActorVars* block)
{
    const ScriptAddress base = actorRecordAddress(block);
    for (const stActorVarBinding& v : scriptState().actorVars) {
        const ScriptAddress field = base + v.offset;
        setGlobalCellPointer(v.cell, {field, field, field + v.size});
    }
}

bool bindActorName(const char* name, const stActorVars* block)
{
    return bindActorNameAt(name, actorRecordAddress(block));
}

bool bindActorNameAt(const char* name, ScriptAddress address)
{
    if (!isScriptIdentifier(name)) return false;
    int32_t cell = globalCellOf(name);
    if (cell < 0) {
        if (isGlobalDeclared(name)) return false;  // a function or a type of that name
        if (!compileFormatted("Actor %s @ %u;", name, address)) return false;
        cell = globalCellOf(name);
    }
    if (cell >= 0) setGlobalCellPointer(cell, blockPointer(address));
    return cell >= 0;
}

void removeSymbolIfDefined(const char* name)
{
    if (isScriptIdentifier(name) && isGlobalDeclared(name)) compileFormatted(":rm %s", name);
}

void followGameFolder()
{
    if (gameControl && scriptHomeDirectory() != gameControl->homeDirectory)
        setScriptHomeDirectory(gameControl->homeDirectory);
}

namespace {

// A block made anew at the new size. The names bound to the old block
// follow it: its place may go to an actor's record.
stActorVars* freshBlock(stActorVars* old, size_t oldSize, size_t size)
{
    const ScriptAddress from = old ? actorRecordAddress(old) : 0;
    if (old) freeActorRecord(old, oldSize);
    stActorVars* fresh = allocActorRecord(size);
    if (from && fresh)
        repointGlobalCells({from, from, from + uint32_t(oldSize)}, blockPointer(actorRecordAddress(fresh)));
    return fresh;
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
