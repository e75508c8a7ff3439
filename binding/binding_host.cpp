/*
 * Connects the runtime's script services to the interpreter through two static objects. The host
 * declares actor names and runs scripts; the world passes some of its steps to that same host and
 * does others directly on the binding's state. Actor names start out bound to a shared
 * placeholder, are pointed at a real record by bindActor() and return to the placeholder in
 * unbindActor(). Declaring or binding a name first registers the script API and gives up if that
 * fails.
 */
#include "binding/binding_host.h"
#include "binding/global_code.h"
#include "binding/global_variables.h"
#include "binding/script.h"
#include "binding/script_api.h"
#include "binding/script_state.h"
#include "interpreter/interpreter.h"
#include "runtime/events/action_table.h"
#include "runtime/data/game_definition.h"
#include <string>

namespace {

std::string plain(vekString s)
{
    return s.GetCharBuf();
}

// Prefers a script that is already loaded, so a name is not read from the game twice. The result
// can be null, which runCondition() checks.
Script* loadScript(const vekString& name)
{
    if (Script* s = findScript(name)) return s;
    return Script::LoadFromGame(name);
}

// The old layout: one stored script, compiled with the others once the
// whole definition is read.
bool readOldScript(SDL_RWops* stream, uint32_t version)
{
    if (!registerScriptApi()) return false;
    // Owned here until addScript() takes it; a failed load must delete it.
    Script* script = new Script();
    if (!Script::Load(version, script, stream)) {
        delete script;
        return false;
    }
    addScript(script);
    return true;
}

}  // namespace

bool BindingScriptHost::declareActor(const vekString& name)
{
    if (!registerScriptApi()) return false;
    const std::string text = plain(name);
    // A name that is already declared is refused, and its present binding stays as it is.
    if (isGlobalDeclared(text.c_str())) return false;
    return bindActorName(text.c_str(), scriptState().placeholder);
}

void BindingScriptHost::removeActor(const vekString& name)
{
    removeSymbolIfDefined(plain(name).c_str());
}

void BindingScriptHost::compileGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras)
{
    loadGlobalCode(units, extras);
}

void BindingScriptHost::compileAllScripts()
{
    for (Script* script : allScripts()) Script::Compile(script, false);
}

bool BindingScriptHost::runEventScript(Script* script, Actor* eventActor, Actor* collideActor)
{
    return Script::Execute(script, eventActor, collideActor);
}

int32_t BindingScriptHost::runCondition(const vekString& name, Actor* eventActor, Actor* collideActor)
{
    Script* script = loadScript(name);
    // A script that is missing or fails counts as a false condition. The result is read only after
    // a successful run, so a value left by an earlier script is not taken for this one's.
    if (!script || !Script::Execute(script, eventActor, collideActor)) return 0;
    return scriptConditionalResult();
}

// The leading :: is needed: without it the member would find itself and recurse without end. The
// same holds for clearGlobalVariables() and deleteScripts() below.
void BindingScriptHost::closeScriptFiles()
{
    ::closeScriptFiles();
}

namespace {

// Created on first use and shared by the event services and ScriptedWorld.
BindingScriptHost& host()
{
    static BindingScriptHost instance;
    return instance;
}

}  // namespace

bool ScriptedWorld::hasSymbol(const vekString& name)
{
    return registerScriptApi() && isGlobalDeclared(plain(name).c_str());
}

void ScriptedWorld::declareActor(const vekString& name)
{
    host().declareActor(name);
}

void ScriptedWorld::removeSymbol(const vekString& name)
{
    host().removeActor(name);
}

void ScriptedWorld::bindActor(const vekString& name, ScriptAddress address)
{
    if (registerScriptApi()) bindActorNameAt(plain(name).c_str(), address);
}

// Points the name back at the placeholder. A nonzero record limits this to a name still bound to
// that record, so removing one actor does not cut off another that has since taken the name; zero
// unbinds whatever is there.
void ScriptedWorld::unbindActor(const vekString& name, ScriptAddress record)
{
    const ScriptBindingState& s = scriptState();
    if (!s.placeholder || !registerScriptApi()) return;
    const std::string text = plain(name);
    // A name that is no valid identifier gets -1 without a lookup, the same as a name that has no
    // cell.
    const int32_t cell = isScriptIdentifier(text.c_str()) ? globalCellOf(text.c_str()) : -1;
    if (cell < 0 || (record && globalCellPointer(cell).start != record)) return;
    bindCell(cell, s.placeholder);
}

void ScriptedWorld::clearScriptOutput()
{
    scriptState().output.clear();
}

void ScriptedWorld::loadUserVariables(const std::vector<stUserVariable>& vars)
{
    std::vector<stUserActorVar> user;
    for (const stUserVariable& v : vars) user.push_back({v.name, v.type});
    setUserActorVariables(user);
}

void ScriptedWorld::loadGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras)
{
    host().compileGlobalCode(units, extras);
}

void ScriptedWorld::declareVariable(const stGlobalVariable& variable)
{
    declareGlobalVariable(variable.name, variable.type, int32_t(variable.arraySize), variable.group);
}

void ScriptedWorld::clearGlobalVariables()
{
    ::clearGlobalVariables();
}

void ScriptedWorld::clearVariableData()
{
    clearGlobalVariableData();
}

void ScriptedWorld::compileAllScripts()
{
    host().compileAllScripts();
}

void ScriptedWorld::deleteScripts()
{
    ::deleteScripts();
    unloadAllGlobalCode();
}

void ScriptedWorld::closeScriptFiles()
{
    host().closeScriptFiles();
}

// The services keep plain pointers to the host and the world, so both are static and outlive this
// call.
void installScriptBinding()
{
    static ScriptedWorld world;
    eventServices().scriptHost = &host();
    worldServices().gameWorld = &world;
    eventServices().actionScripts = {loadScript, findScript, forgetScript};
    oldDefinitionLoaders.script = readOldScript;
}
