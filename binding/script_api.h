// What scripts may name: constants and key codes, the actor record, the
// host-bound globals, the actor variables and every built-in's prototype.
#pragma once
#include "binding/script_state.h"
#include <string>
#include <vector>

// Once per process, before the first script compiles; false when the
// interpreter could not start.
bool registerScriptApi();

// Replaces the game's own actor variables: the record is declared anew with
// them, measured, and every actor's blocks and the special blocks take the
// new size. An empty list gives the fixed record back. Names the record
// cannot take are left out (binding/user_actor_variables.h).
void setUserActorVariables(const std::vector<stUserActorVar>& vars);

// The actor names the binding declares itself, at the placeholder, and
// binds to the event actor's collide actor, parent and creator on each run.
constexpr const char* kBindingActorNames[] = {"collide", "parent", "creator"};
bool isBindingActorName(const std::string& name);

// Every message of the interpreter goes to the script output text from
// here on (the binding's compiles call it first).
void collectScriptOutput();

// The record as scripts measure it (sizeof a struct of Actor and a char).
size_t measureActorStructSize();
