// What GameControl asks of the scripts while it loads a game, resets it and
// switches game mode: the interpreter's symbols, the actors' script
// variables, global code and variables, and the script files. Each call
// stands for one step; the steps in use are worldServices().gameWorld. The
// binding fills them in (binding/binding_host.h);
// the seam stays so that the loader's tests can put a stand-in for the
// interpreter's symbols (tests/runtime/game_fixture.h). The two steps with
// no owner yet do nothing. Everything else the loader and game mode need
// they call directly. It lies with the actors because an actor binds its
// name to its record when it is made or comes alive, and gives the name up
// with its last clone.
#pragma once
#include "core/string.h"
#include "interpreter/interpreter.h"
#include "runtime/data/game_definition.h"
#include "runtime/world/world_services.h"

class GameWorld {
public:
    virtual ~GameWorld() = default;

    // The interpreter's symbols.
    virtual bool hasSymbol(const vekString&) { return false; }
    // Declares an actor name to scripts ("Actor <name> @ <address>;").
    virtual void declareActor(const vekString&) {}
    virtual void removeSymbol(const vekString&) {}
    // Points the script variable of an actor name at an actor's record,
    // declaring it when scripts do not know the name yet.
    virtual void bindActor(const vekString&, ScriptAddress) {}
    // Points the script variable of an actor name at the binding's
    // placeholder record: whatever it points at when record is 0, else only
    // while it points at that record.
    virtual void unbindActor(const vekString&, ScriptAddress /*record*/) {}
    virtual void clearScriptOutput() {}

    // The definition's parts, handed over in the order they are read.
    virtual void loadUserVariables(const std::vector<stUserVariable>&) {}
    virtual void loadGlobalCode(const std::vector<stCodeUnit>&, const std::vector<vekString>&) {}
    virtual void declareVariable(const stGlobalVariable&) {}
    virtual void applyWorldRootProperties(const stGameProperties&) {}
    // Definitions of version 8 and older: compiles every loaded script.
    virtual void compileAllScripts() {}

    // The reset, in the order GameControl takes it.
    virtual void deleteScripts() {}
    virtual void clearGlobalVariables() {}

    // Game mode.
    virtual void forgetActorVariableCell() {}
    virtual void clearVariableData() {}
    virtual void closeScriptFiles() {}
};
