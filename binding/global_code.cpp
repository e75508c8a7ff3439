/*
 * Compiles the game's shared C text and remembers, by unit name, the source and whether it failed.
 * Loading either compiles everything at once, extras before units, or, for a packed game, parks
 * the texts until rebuildGlobalCode takes them. All of it works on one static state and on the
 * script output buffer: the buffer is emptied before a compile, and what a unit's compile leaves
 * there decides its result. Extras belong to no unit, so unloading passes them by.
 */
#include "binding/global_code.h"
#include "binding/script_api.h"
#include "binding/script_report.h"
#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include "runtime/data/game_state.h"
#include <map>
#include <string>

namespace {

struct stGenericCode {
    vekString code;
    bool failed = false;
};

struct GlobalCode {
    std::map<std::string, stGenericCode> units;
    std::vector<stCodeUnit> pending;
    std::vector<vekString> extras;
    // Extra texts compile outside any unit, so their code is never removed.
    bool extrasCompiled = false;
};

GlobalCode& globalCode()
{
    static GlobalCode state;
    return state;
}

std::string plain(vekString s)
{
    return s.GetCharBuf();
}

// Global code is compiled with the optimiser on for its functions, as
// action scripts are, and its includes are found in the game's folder.
bool compileOptimised(const char* text, const char* unit)
{
    // The optimiser flag is shared by the whole interpreter, so it is on only for this compile and
    // off again before returning. A null unit compiles the text outside any unit.
    followGameFolder();
    interpreterSettings().optimiseFunctions = true;
    const bool compiled = unit ? compileTextAs(text, unit) : compileText(text);
    interpreterSettings().optimiseFunctions = false;
    return compiled;
}

void compileExtra(vekString text)
{
    // Set whatever the compile's outcome and never cleared, so one extra text is enough to mark
    // the rest of the session.
    globalCode().extrasCompiled = true;
    scriptState().output.clear();
    compileOptimised(text.GetCharBuf(), nullptr);
}

}  // namespace

void loadGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras)
{
    if (!registerScriptApi()) return;
    GlobalCode& g = globalCode();
    unloadAllGlobalCode();
    g.pending.clear();
    g.extras.clear();
    const bool packed = gameState.packedGame != 0;
    for (const vekString& text : extras) {
        if (packed)
            g.extras.push_back(text);
        else
            compileExtra(text);
    }
    scriptState().output.clear();
    for (const stCodeUnit& unit : units) {
        if (packed)
            g.pending.push_back(unit);
        else
            compileGlobalUnit(unit.name, unit.code);
    }
}

bool compileGlobalUnit(const vekString& name, const vekString& code)
{
    if (!registerScriptApi()) return false;
    GlobalCode& g = globalCode();
    const std::string unit = plain(name);
    const bool known = g.units.count(unit) != 0;
    collectScriptOutput();
    // The old definitions go before the new text compiles under the same name; the clear that
    // follows drops anything the removal printed, so that the output judged below is this
    // compile's alone.
    if (known) unloadGlobalUnit(name);
    scriptState().output.clear();
    vekString text = code;
    compileOptimised(text.GetCharBuf(), unit.c_str());
    const std::string output = scriptState().output;
    scriptState().output.clear();
    // A recompiled unit that said anything at all is taken out again.
    if (known && !output.empty()) unloadGlobalUnit(name);
    const bool failed = saysError(output);
    // Failed units are recorded too: globalUnitFailed can then answer for them, and a later
    // compile of the name counts as a recompile.
    g.units[unit] = stGenericCode{code, failed};
    return !failed;
}

void rebuildGlobalCode()
{
    GlobalCode& g = globalCode();
    if (g.pending.empty()) return;
    unloadAllGlobalCode();
    std::vector<vekString> extras;
    // The waiting lists are emptied by the swaps before anything compiles, so a later call finds
    // nothing pending and returns at once.
    extras.swap(g.extras);
    for (const vekString& text : extras) compileExtra(text);
    scriptState().output.clear();
    std::vector<stCodeUnit> pending;
    pending.swap(g.pending);
    for (const stCodeUnit& unit : pending) compileGlobalUnit(unit.name, unit.code);
}

void unloadGlobalUnit(const vekString& name)
{
    const std::string unit = plain(name);
    // The entry in units stays, so the name still counts as known and keeps its failed mark; only
    // unloadAllGlobalCode drops entries.
    if (!unit.empty()) removeScriptUnit(unit.c_str());
}

void unloadAllGlobalCode()
{
    GlobalCode& g = globalCode();
    for (const auto& entry : g.units) removeScriptUnit(entry.first.c_str());
    g.units.clear();
}

bool globalCodeOutsideUnitsLives()
{
    return globalCode().extrasCompiled;
}

bool globalUnitFailed(const vekString& name)
{
    auto it = globalCode().units.find(plain(name));
    return it != globalCode().units.end() && it->second.failed;
}
