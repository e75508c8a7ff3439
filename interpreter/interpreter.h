// The embedded C interpreter as its host sees it: the one header that the
// script binding and the runtime include. Everything else under
// interpreter/ is the interpreter's own.
//
// Scripts live in a 32-bit world of their own (values.h): the host reads a
// built-in's arguments and writes its result through the helpers below and
// never hands a script a native address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/vm/values.h"

struct CodeBlock;
struct SymbolEntry;

// Start-up, in this order: the front end (preprocessor, lexer, parser,
// types) joins the interpreter core once; then the core reserves the
// script space and makes the environment, its data areas and the command
// `rm`. initInterpreter returns false when the space cannot be reserved or
// the environment cannot be made; a start that fails leaves nothing made,
// so a later call starts again from the top.
void installFrontEnd();
bool initInterpreter();
bool interpreterReady();

// A host built-in's wrapper: it reads its arguments through the argument
// helpers, writes its result into the hidden result record and returns it.
using HostWrapper = Value* (*)(Value* result);

// Makes `name` callable as a host built-in (no argument checks until a
// prototype is compiled for it).
SymbolEntry* registerBuiltin(const char* name, HostWrapper wrapper);

// Compiles a unit named "STRING" (compileTextAs: the given unit name) and,
// while the settings' runImmediately is set, runs its code at once. Every
// unit is kept in full or rolled back in full; they return false when it
// was rolled back.
bool compileFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool compileText(const char* text);
bool compileTextAs(const char* text, const char* unitName);
// compileText for a text whose first `headerLines` lines the host put
// before someone else's text: the line after them is line 1, so that
// messages, __LINE__ and the code's lines quote the lines of that text.
bool compileTextAfterHeader(const char* text, int32_t headerLines);

// Code capture: switch it on before compiling an action script (with the
// settings' runImmediately cleared); afterwards takeCapturedCode hands over
// the captured instructions (the caller owns them from then on; false when
// nothing was captured).
void startCodeCapture();
bool takeCapturedCode(CodeBlock* out);
void stopCodeCapture();

// Closes every file scripts opened (the game runtime calls this whenever
// the game mode changes).
void closeScriptFiles();

// Argument k (1 for the first) of the host call in progress; a missing
// argument reads as 0.
int32_t argInt(int32_t k);
uint32_t argUnsigned(int32_t k);
double argDouble(int32_t k);
SafePointer argPointer(int32_t k);

// Result records.
Value* resultInt(Value* result, int32_t v);
Value* resultDouble(Value* result, double d);
Value* resultPointer(Value* result, SafePointer p);
inline SafePointer nullPointer()
{
    return {0, 0, 0};
}

// Reads the text at p: its bytes up to the terminator, at most `max`.
// A text that runs out of its object or of memory before its terminator
// is cut there and reported; the result is false then. A null pointer
// gives the empty text.
bool readText(const SafePointer& p, std::string& out, uint32_t max = 0xFFFFFFFFu);
// The same text seen where it lies in script memory, without a copy; the
// view holds until the script memory under it is written.
bool viewText(const SafePointer& p, std::string_view& out, uint32_t max = 0xFFFFFFFFu);

// Records that the host lays out itself inside the script space (an
// actor's variables): scripts reach them with 4-byte addresses, and a record
// never moves until it is freed. The space is reserved on first use when the
// interpreter has not done so; allocHostRecord gives null when it is full.
// Fresh records are zero-filled.
void* allocHostRecord(uint64_t size);
void freeHostRecord(void* record, uint64_t size);
ScriptAddress hostRecordAddress(const void* record);

// Stores `n` bytes at p when all of them lie within reach; false (and
// nothing written) otherwise.
bool storeBytes(const SafePointer& p, const void* bytes, uint32_t n);
// Reads `n` bytes at p when all of them lie within reach; false (and
// nothing read) otherwise.
bool loadBytes(const SafePointer& p, void* bytes, uint32_t n);

void printToStderr(const char* text);

// What the host sets, kept with the rest of the interpreter's state:
//   messageSink     every diagnostic and every text scripts print ends as
//                   one text handed to it;
//   runImmediately  a compiled unit's code runs at once;
//   gameModeProbe   the game mode as the memory limit reads it (the limit
//                   holds only in game mode); the binding installs it;
//   optimiseFunctions  every function defined while it is set goes through
//                   the peephole optimiser as its definition ends (its
//                   rewrites keep the meaning; they save dispatches).
//   stopProbe       asked after requestScriptAttention whether the runs in
//                   progress are to end (see there); none: they go on.
struct InterpreterSettings {
    void (*messageSink)(const char* text) = printToStderr;
    int32_t runImmediately = 1;
    bool (*gameModeProbe)() = nullptr;
    bool optimiseFunctions = false;
    bool (*stopProbe)() = nullptr;
};
InterpreterSettings& interpreterSettings();

// Scripts have no time limit, so a host that must act while one runs (a
// close request) raises the attention flag: from any thread or a signal
// handler, as it is lock-free. Before its next jump, call, long jump or
// combined run the machine lowers the flag and asks settings.stopProbe, on
// the thread that runs the script. When the probe says yes, the run ends
// as a fault would, without a message, and the flag stays raised, so that
// every run out to the outermost ends too at its next check; a later run
// asks the probe again at its first one.
void requestScriptAttention();

// Puts back, in one call, what hosts and tests change between runs: the
// settings as above, no error pending, the attention flag lowered, the
// default memory limit, and the front end's hooks into the core as
// start-up installed them. What has
// been compiled and registered stays (a unit's rollback is the compile
// driver's).
void resetInterpreterSession();

// ---- What the script binding builds on ----

// Start-up pieces: a macro from "NAME=value"; the C library's built-ins
// (mathematics, stdio, stdlib, string); the checkpoint that every later
// rollback keeps; the script address of the memory-limit word.
void defineMacroFromString(const char* text);
void registerCLibrary();
void takeStartupCheckpoint();
ScriptAddress vekMaxGameMemAddress();

// Global names. globalCellOf gives the global cell of a file-level variable
// (its storage-address word for one declared with "@"), -1 when the name is
// no such variable. Cells never move and keep their index while the name
// is declared; the pointer a cell holds is what scripts read through it.
bool isGlobalDeclared(const char* name);
int32_t globalCellOf(const char* name);
void setGlobalCellPointer(int32_t cell, SafePointer p);
SafePointer globalCellPointer(int32_t cell);
// Every file-level variable whose cell holds exactly `from` is given `to`:
// the host moved a record that names were bound to.
void repointGlobalCells(SafePointer from, SafePointer to);

// Captured code held by the host: takeOptimisedCode takes the instructions
// of the last capture, optimised (null when none was captured); the host
// owns them until deleteCodeBlock. runCodeBlock runs one as the current
// code and puts the code that was current back, also when the run faults;
// false when the run did not start or ended by a fault.
CodeBlock* takeOptimisedCode();
bool runCodeBlock(CodeBlock* block);
void deleteCodeBlock(CodeBlock* block);

// Removes a unit compiled under its own name (compileTextAs): its symbols,
// its macros and the name. Nothing happens for a name no unit carries.
void removeScriptUnit(const char* unitName);
// Frees the blocks of file-level arrays and structures whose names were
// removed and that no global cell holds any more. Compiled code keeps the
// addresses it was given: call this only once no code that named them is
// left, as when a game is reset. While code compiled outside any unit is
// alive (it is never removed), `outsideCodeLives` keeps them all for good.
void releaseRemovedGlobalBlocks(bool outsideCodeLives);

// The game's folder: every file name a script gives leads into it (none is
// accepted while it is empty).
void setScriptHomeDirectory(const std::string& directory);
const std::string& scriptHomeDirectory();
