// The compile driver: every compiled text is a unit that is kept in full or
// rolled back in full to the checkpoint taken when it began. Its entry
// points for the host are declared in interpreter.h.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/vm/code.h"
#include "interpreter/vm/host_calls.h"
#include "interpreter/interpreter.h"

// The filter applied to every text before it is compiled: outside double
// quotes only the bytes 32..126, newline, carriage return and 0xFF stay,
// and a tab becomes a space.
// Works in place; returns the new length.
uint32_t stripControlChars(char* text, uint32_t length);

struct Checkpoint {
    uint32_t symbolSerial = 0;
    int32_t unitNameCount = 0;
    int32_t macroCount = 0;
    int32_t inputCount = 0;
    int32_t stringPoolCount = 0;
    uint32_t trackedSerial = 0;  // first serial of the unit's blocks
    uint32_t unitNumber = 0;     // counts the units begun, nested ones too
};
void saveCheckpoint(Checkpoint* into);
void takeStartupCheckpoint();
void rollbackToCheckpoint();

// The unit-name list: interned names compared by identity.
const char* addUnitName(const char* text);
int32_t findUnitName(const char* name);
int32_t removeUnitName(const char* name);
int32_t unitNameCount();
// The interned "::script::", the unit of the environment and of host built-ins.
const char* scriptUnitName();

// The command `rm`: the front end's command reader hands each list item
// over. A number names a tracked block (never a reported leak here); a
// name removes that symbol, or else the tag of that name.
void rmNumber(long number);
void rmName(const char* name);

// A command switch: `text` is what follows ":-" on the line, a letter and
// for I and R a path (ending at white space; a backslash takes the next
// character as it is). I adds an include directory, R removes one, L lists
// them.
void commandSwitch(const char* text);

// Hooks of the script C library: the table of files that scripts open.
struct ScriptFileHooks {
    void (*clearScriptFiles)() = nullptr;  // first compile: the table starts empty
    void (*closeScriptFiles)() = nullptr;  // game mode changes
};

struct CompileState {
    ScriptFileHooks scriptFiles;
    Checkpoint unitCheckpoint;
    Checkpoint startupCheckpoint;
    uint32_t unitsBegun = 0;  // numbers the checkpoints' units
    int32_t compilingFlag = 0;
    // Interned unit names; kept out of tracked memory so that a rollback of
    // an unrelated unit never frees the list under the names still in use.
    std::vector<char*> unitNames;
    const char* scriptUnit = nullptr;
    bool firstCompile = true;
};
