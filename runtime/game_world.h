// What GameControl asks of the parts of the game that live elsewhere while
// it loads a game, resets it and switches game mode: the actors, regions,
// paths, scripts, the interpreter, global variables and timers, path
// finding, the deferred messages and the input tables. Each call stands for
// one step. The actor steps run the actors' own code; the parts that own the
// other steps fill them in, and until then they do nothing.
#pragma once
#include "core/string.h"
#include "interpreter/interpreter.h"
#include "runtime/game_definition.h"
#include <SDL.h>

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
    virtual void clearScriptOutput() {}

    // The definition's parts, handed over in the order they are read.
    virtual void loadUserVariables(const std::vector<stUserVariable>&) {}
    virtual void loadRegions(const std::vector<stRegionRecord>& regions);
    virtual void loadGlobalCode(const std::vector<stCodeUnit>&, const std::vector<vekString>&) {}
    virtual void setSharedAnimations(const std::vector<stSharedAnimation>& animations);
    virtual void declareVariable(const stGlobalVariable&) {}
    virtual void defineTimer(const stTimerRecord& timer);
    virtual void setRootDepth(int32_t depth);
    virtual void applyWorldRootProperties(const stGameProperties&) {}
    // A device key and the keyboard key it stands for.
    virtual void addDeviceKey(uint16_t device, uint16_t key);
    virtual void clearCollisionActors();
    // A plain game file: loads every path and actor of the indexes at once.
    virtual void loadAllObjects();
    // Definitions of version 8 and older: compiles every loaded script.
    virtual void compileAllScripts() {}

    // The reset, in the order GameControl takes it.
    virtual void deletePaths();
    // Deletes every actor that is defined or alive (withDefined) or alive.
    virtual void deleteActors(bool withDefined);
    virtual void deleteScripts() {}
    virtual void clearGlobalVariables() {}
    // Deletes every region (the user actor variables are the scripts').
    virtual void clearRegionsAndUserVariables();
    virtual void initDeviceKeyMap();
    // A new empty game's view actor.
    virtual void createViewActor();

    // Game mode.
    virtual void destroyPathFinders();
    virtual void deleteParkedActors();
    virtual void forgetActorVariableCell() {}
    virtual void redrawWorldRoot();
    virtual void resetAnimationSequences();
    virtual void clearVariableData() {}
    // Without regions in the game data: the default region, holding in a
    // packed game every clone name of the actor index.
    virtual void prepareRegions();
    virtual void resetCloneCounters();
    virtual void clearRegionsAndCollisions();
    virtual void applyActorMessages();
    // The waiting path requests, then every path finder.
    virtual void clearPathRequests();
    virtual void closeScriptFiles() {}
    virtual void clearRemapTable();

    // The screen: the world root and the view follow the game's size.
    virtual void setScreenSize(int width, int height);
    virtual void setViewSize(int width, int height, bool centre);
};

// The parts in use; do-nothing steps until others are set.
GameWorld& gameWorld();
// Null puts the do-nothing steps back.
void setGameWorld(GameWorld* world);
