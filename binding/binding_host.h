// The script binding as the runtime sees it: the ScriptHost, the script
// steps of the game world and the scripts of the action tables.
#pragma once
#include "runtime/world/game_world.h"
#include "runtime/events/script_host.h"

class BindingScriptHost : public ScriptHost {
public:
    bool declareActor(const vekString& name) override;
    void removeActor(const vekString& name) override;
    void compileGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras) override;
    void compileAllScripts() override;
    bool runEventScript(Script* script, Actor* eventActor, Actor* collideActor) override;
    int32_t runCondition(const vekString& name, Actor* eventActor, Actor* collideActor) override;
    void closeScriptFiles() override;
};

// The game world with its script steps done by the binding; every other
// step is the runtime's own.
class ScriptedWorld : public GameWorld {
public:
    bool hasSymbol(const vekString& name) override;
    void declareActor(const vekString& name) override;
    void removeSymbol(const vekString& name) override;
    void bindActor(const vekString& name, ScriptAddress address) override;
    void unbindActor(const vekString& name, ScriptAddress record) override;
    void clearScriptOutput() override;
    void loadUserVariables(const std::vector<stUserVariable>& vars) override;
    void loadGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras) override;
    void declareVariable(const stGlobalVariable& variable) override;
    void compileAllScripts() override;
    void deleteScripts() override;
    void clearGlobalVariables() override;
    void clearVariableData() override;
    void closeScriptFiles() override;
};

// Puts the host, the world and the scripts of the action tables in their
// services (eventServices(), worldServices()), and the old layout's script
// reader in place. Once, before the program runs.
void installScriptBinding();
