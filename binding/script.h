// Script: one action script of the game, or one condition of a conditional
// action, compiled into one interpreter function ("ex" + digits) and run
// for an event actor and a collide actor.
//
// A run binds the actor variables of the actors the text names to their
// records, refreshes the host-bound globals, runs the compiled code and
// applies what the script changed back into the actors and the music
// volume. Runs nest (a built-in can fire events whose scripts run inside);
// the bindings are saved and restored around the inner run.
//
// Ownership: the script owns its compiled instructions (taken from the
// capture); the interpreter function of its name keeps only the symbol.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include <SDL.h>
#include <cstdint>
#include <vector>

class Actor;
struct CodeBlock;

// The variable flags: which costly actor variables the text uses.
enum : uint32_t { kUsesSize = 1, kUsesAngle = 2, kUsesDirectionalVelocity = 4 };

class Script {
public:
    Script();
    virtual ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // A stored script of the given game-data version; false when it is cut
    // short.
    static bool Load(uint32_t version, Script* script, SDL_RWops* stream);
    static Script* LoadFromGame(const vekString& name);
    static bool Compile(Script* script, bool namesKnown);
    static bool CompileFunction(Script* script, const vekString& text, bool asCondition, bool namesKnown);
    static bool Execute(Script* script, Actor* eventActor, Actor* collideActor);
    static void Run(Script* script);
    static vekString MakeFunctionName();
    static void FindReferencedActors(Script* script);

    vekString functionName;
    vekString text;
    GlDynArray<vekString> referencedNames;
    bool compiled = false;
    bool spare = false;
    uint32_t variableFlags = 0;
    CodeBlock* code = nullptr;
    double savedMusicVolume = 0;
};

// What the last condition run gave (conditionalResult).
int32_t scriptConditionalResult();

// The scripts of the game by function name, as GameControl's script map
// keeps them (the map owns them). A name not in the map also finds the
// script of "ex" followed by it, and forgetScript forgets what it finds.
Script* findScript(const vekString& name);
void addScript(Script* script);
void forgetScript(const vekString& name);
void deleteScripts();
uint32_t scriptCount();
// Every loaded script, in no particular order.
std::vector<Script*> allScripts();
