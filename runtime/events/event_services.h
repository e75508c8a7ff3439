// What the events layer reaches outside itself, one member per service,
// each with a working default. The events layer owns the structure;
// installActorTables puts the built-in bodies and the actors' timers in at
// start-up, and installScriptBinding the script host and the action
// scripts, so this header names no type of a layer above. A test or a
// bench puts its own version in through a StandIn (core/stand_in.h).
#pragma once
#include "core/stand_in.h"
#include "core/string.h"
#include <SDL.h>

class ActionBodies;
class GameTimerOwner;
class Script;
class ScriptHost;

// The scripts of type 33 and 35 records, kept by the script binding; each
// null until it puts its own in.
struct ActionScripts {
    // The compiled script of that name, loaded from the game when it is not
    // loaded yet; null when there is none.
    Script* (*load)(const vekString& name) = nullptr;
    // The loaded script of that name, or null.
    Script* (*find)(const vekString& name) = nullptr;
    // Removes the named script from the loaded ones and deletes it.
    void (*forget)(const vekString& name) = nullptr;
};

struct EventServices {
    // The bodies of the built-in actions and scripts, and RunRecord, which
    // runs each record an event dispatched (action_execute.h): they do
    // nothing until installActorTables puts the built-in ones in. The table,
    // record, physical response and collision tests record the records that
    // run; the collision bench counts them.
    ActionBodies* actionBodies;
    // The actors' side of the game timers (game_timers.h): none until
    // installActorTables, and timers wait and fire nothing. The timer tests
    // and the dispatch bench stand in.
    GameTimerOwner* gameTimerOwner;
    // What the runtime asks of scripts at run time (script_host.h): none
    // until app/main.cpp installs the binding's; the game bench wraps it to
    // time the scripts.
    ScriptHost* scriptHost;
    // The table tests stand in for the binding's scripts.
    ActionScripts actionScripts;
    // Where the widget dispatcher sees the events; the dispatch tests
    // record them.
    void (*widgetEventHandler)(const SDL_Event& event);
};

extern EventServices theEventServices;
inline EventServices& eventServices()
{
    return theEventServices;
}
