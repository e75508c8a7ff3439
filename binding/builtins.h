// The script API's built-ins. Each group of built-ins is one file with one
// table of rows; a row holds a built-in's name, its prototype and its
// wrapper, so that a declaration and its body sit on one line.
//
// Wrappers read their arguments with the helpers below: one per engine
// type, each resolving and checking an argument in one place. A wrapper
// that is refused (game mode off, a bad argument) yields 0 or a null
// pointer and reports nothing.
#pragma once
#include "interpreter/interpreter.h"
#include <string>

class Actor;
struct stActorVars;

struct stBuiltinRow {
    const char* name;
    const char* prototype;
    HostWrapper wrapper;
};

// Registers each row and compiles its prototype, removing an earlier
// declaration of the name first.
void registerRows(const stBuiltinRow* rows, size_t count);
template <size_t N>
void registerRows(const stBuiltinRow (&rows)[N])
{
    registerRows(rows, N);
}

// The groups, in the order the API registers them.
void registerGameBuiltins();
void registerMathAndCanvasBuiltins();
// The C library's prototypes, macros and FILE.
void declareCLibrary();
// The built-ins whose prototypes name Actor: declared again whenever the
// record changes.
void registerActorBuiltins();

// ---- argument helpers ----
// True while GameControl's game mode is on.
bool inGameMode();
// A text argument, read within its object and capped; false for a null
// pointer or a text that runs out of its object.
bool argText(int32_t k, std::string& out);
// Stores into an out-argument only when the whole value lies within reach.
bool storeInt(int32_t k, int32_t v);
bool storeDouble(int32_t k, double v);
// The actor an Actor* argument points at (its record's address), or null.
Actor* argActor(int32_t k);
// A record as a script pointer bounded to the record.
SafePointer recordPointer(const stActorVars* record);
// The static result text: copied in (cut to its size) and handed out
// as a bounded pointer.
Value* resultText(Value* result, const std::string& text);
