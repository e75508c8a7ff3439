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
#include "core/string.h"
#include "runtime/data/game_state.h"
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
template <size_t N> void registerRows(const stBuiltinRow (&rows)[N])
{
    registerRows(rows, N);
}

// The groups, in the order the API registers them: game control,
// information and input; the actor API, sound; mathematics.
void registerGameBuiltins();
void registerInputBuiltins();
void registerActorApiBuiltins();
void registerSoundBuiltins();
void registerMathAndCanvasBuiltins();
void registerCanvasBuiltins();
// The C library's prototypes, macros and FILE.
void declareCLibrary();
// The built-ins whose prototypes name Actor: declared again whenever the
// record changes.
void registerActorBuiltins();

// ---- argument helpers ----
// A text argument, read within its object and capped; false for a null
// pointer or a text that runs out of its object.
bool argText(int32_t k, std::string& out);
// Stores into an out-argument only when the whole value lies within reach.
bool storeInt(int32_t k, int32_t v);
bool storeDouble(int32_t k, double v);
// The actor an Actor* argument points at (its record's address), or null.
Actor* argActor(int32_t k);
// A text argument as the game's text; a null or broken text gives the
// empty text, which every body refuses as a target.
vekString argName(int32_t k);
// False for a null text argument: a name the bodies take as none, so that
// a built-in given one is refused before its body runs (an empty text
// still reaches the body).
bool textGiven(int32_t k);
// An actor a built-in hands to the script: prepared with every variable
// (once per run) and entered in the run's touched actors, so that what the
// script writes through the pointer is applied after the run.
void touchActor(Actor* actor);
// A record as a script pointer bounded to the record.
SafePointer recordPointer(const stActorVars* record);
// A static result: a buffer in the script space that the next call of the
// same built-in overwrites, made on first use (null when the space is full).
struct stStaticResult {
    uint32_t size;
    char* bytes = nullptr;
};
char* staticBytes(stStaticResult& buffer);
// The buffer as a pointer bounded by its size.
Value* resultBuffer(Value* result, stStaticResult& buffer);
// A text copied into the buffer (cut to fit), bounded by its terminator.
Value* resultText(Value* result, stStaticResult& buffer, const std::string& text);
