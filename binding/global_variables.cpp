#include "binding/global_variables.h"
#include "binding/global_code.h"
#include "binding/script_api.h"
#include "binding/script_report.h"
#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include <cstring>
#include <string>

namespace {

// Names of the actor variables and the host-bound globals: a global of one
// of these names would hide it in every script.
const char* const kReservedNames[] = {
    "x",         "y",         "xprevious", "yprevious", "width",     "height",  "r",      "g",
    "b",         "transp",    "pathpos",   "animpos",   "animindex", "nframes", "angle",  "directional_velocity",
    "xvelocity", "yvelocity", "xscreen",   "yscreen",   "text",      "frame",   "xmouse", "ymouse",
    "musicvol",
};

// A game may not ask for more than this for one variable: the declaration
// happens outside game mode, where the scripts' memory limit does not hold.
constexpr uint64_t kMaxVariableBytes = 16u << 20;

std::vector<stVarInfo>& records()
{
    static std::vector<stVarInfo> all;
    return all;
}

bool reserved(const std::string& name)
{
    for (const char* r : kReservedNames)
        if (name == r) return true;
    return false;
}

SafePointer memoryOf(const stVarInfo& var)
{
    return {var.data, var.data, var.data + var.dataSize};
}

std::string plain(vekString s)
{
    return s.GetCharBuf();
}

// Only a declaration that gave the variable its memory made the name the
// variable's; the name of one that failed still stands for what it stood
// for before (an actor, a special name, a built-in), which stays.
void removeDeclaredName(const stVarInfo& var)
{
    if (var.dataSize > 0) removeSymbolIfDefined(plain(var.name).c_str());
}

}  // namespace

uint32_t globalVariableSize(int32_t type, int32_t arraySize)
{
    static const uint64_t element[] = {4, 8, kMaxScriptText};
    if (type < 0 || type > 2) return 0;
    const uint64_t bytes = element[type] * (arraySize > 0 ? uint64_t(arraySize) : 1);
    return bytes <= kMaxVariableBytes ? uint32_t(bytes) : 0;
}

bool declareGlobalVariable(const vekString& name, int32_t type, int32_t arraySize, const vekString& group)
{
    const std::string n = plain(name);
    if (!isScriptIdentifier(n.c_str()) || reserved(n) || globalVariableSize(type, arraySize) == 0) return false;
    if (!registerScriptApi()) return false;
    // Declared again: the old declaration goes first.
    if (const stVarInfo* old = findGlobalVariable(name)) removeDeclaredName(*old);
    stScriptCells* c = scriptState().cells;
    c->measured = 0;
    c->measuredSize = 0;
    interpreterSettings().runImmediately = 1;
    compileFormatted("long _vekAddr @ %u;\t\t\t\t\t long _vekSize @ %u;", hostRecordAddress(&c->measured),
                     hostRecordAddress(&c->measuredSize));
    const char* n0 = n.c_str();
    const long count = long(arraySize);
    const size_t before = scriptState().output.size();
    if (type == 0 && arraySize <= 0) compileFormatted("long %s;", n0);
    if (type == 0 && arraySize > 0) compileFormatted("long %s[%ld];", n0, count);
    if (type == 1 && arraySize <= 0) compileFormatted("double %s;", n0);
    if (type == 1 && arraySize > 0) compileFormatted("double %s[%ld];", n0, count);
    if (type == 2 && arraySize <= 0) compileFormatted("char %s[MAX_SCRIPTTEXT];", n0);
    if (type == 2 && arraySize > 0) compileFormatted("char %s[%ld][MAX_SCRIPTTEXT];", n0, count);
    // A declaration that failed leaves the name to what it was before (an
    // actor's record, a built-in): that storage is not the variable's.
    if (!saysError(scriptState().output, before))
        compileFormatted("_vekAddr = (long)&%s; _vekSize = sizeof(%s);", n0, n0);
    removeSymbolIfDefined("_vekAddr");
    removeSymbolIfDefined("_vekSize");
    interpreterSettings().runImmediately = 0;
    scriptState().output.clear();

    stVarInfo info;
    info.name = name;
    info.type = type;
    info.arraySize = arraySize;
    info.group = group;
    // A declaration that failed leaves the variable without memory.
    if (c->measured != 0 && c->measuredSize > 0) {
        info.data = ScriptAddress(c->measured);
        info.dataSize = uint32_t(c->measuredSize);
    }
    for (stVarInfo& old : records())
        if (old.name == name) {
            old = info;
            return true;
        }
    records().push_back(info);
    return true;
}

const stVarInfo* findGlobalVariable(const vekString& name)
{
    for (const stVarInfo& v : records())
        if (v.name == name) return &v;
    return nullptr;
}

const std::vector<stVarInfo>& globalVariables()
{
    return records();
}

void clearGlobalVariableData()
{
    for (const stVarInfo& v : records()) {
        const std::vector<uint8_t> zeros(v.dataSize, 0);
        writeGlobalVariable(v, zeros);
    }
}

void clearGlobalVariables()
{
    for (const stVarInfo& v : records()) removeDeclaredName(v);
    records().clear();
    // The reset has deleted the game's scripts and global code first: no
    // code is left that points into the arrays of the names it removed, the
    // variables' and the global code's, and a game that loads level after
    // level would otherwise keep every level's arrays. Extra texts of global
    // code are the exception: they are never removed, so while one lives
    // the blocks stay, lest it read a block given to another variable.
    releaseRemovedGlobalBlocks(globalCodeOutsideUnitsLives());
}

bool readGlobalVariable(const stVarInfo& var, std::vector<uint8_t>& bytes)
{
    bytes.assign(var.dataSize, 0);
    return var.dataSize > 0 && loadBytes(memoryOf(var), bytes.data(), var.dataSize);
}

bool writeGlobalVariable(const stVarInfo& var, const std::vector<uint8_t>& bytes)
{
    return var.dataSize > 0 && bytes.size() == var.dataSize && storeBytes(memoryOf(var), bytes.data(), var.dataSize);
}
