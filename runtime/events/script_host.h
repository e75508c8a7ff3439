// What the runtime asks of scripts, and all it asks: the one interface
// between the game runtime and the script binding. The binding implements
// it on top of the interpreter; app/main.cpp installs that implementation
// (eventServices().scriptHost, null until then) before the program runs. The runtime includes neither binding/ nor
// interpreter/: anything it needs of scripts becomes an operation here.
//
// Names are the game's own texts (vekString) throughout.
#pragma once

#include "core/string.h"
#include "runtime/events/event_services.h"

#include <vector>

class Actor;
class Script;
struct stCodeUnit;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Makes an actor's name known to scripts ("Actor <name> @ <address>;");
    // false, and nothing declared, when scripts know the name already.
    virtual bool declareActor(const vekString& name) = 0;
    // Forgets a name that declareActor made known.
    virtual void removeActor(const vekString& name) = 0;

    // Compiles the game's global code: its units in order, then the extra
    // texts that follow them in the definition.
    virtual void compileGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras) = 0;
    // Definitions of version 8 and older: compiles every script the game holds.
    virtual void compileAllScripts() = 0;

    // Runs an event's script for its event actor and collide actor (either
    // may be null); false when the script did not run.
    virtual bool runEventScript(Script* script, Actor* eventActor, Actor* collideActor) = 0;
    // Runs the conditional script of that name (loaded from the game when
    // it is not loaded yet) and gives its verdict, conditionalResult; 0
    // when there is no such script or it did not run.
    virtual int32_t runCondition(const vekString& name, Actor* eventActor, Actor* collideActor) = 0;

    // Closes every file scripts opened (whenever the game mode changes).
    virtual void closeScriptFiles() = 0;
};
