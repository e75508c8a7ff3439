// The binding's process-wide state: the cells scripts see at fixed places
// of the script space, the three special actor blocks, the table that binds
// the actor variables to one block, and the script output text.
//
// Invariants: every address handed to the interpreter lies in the script
// space; the special blocks are always one block size long; the binding
// table has the 26 fixed variables first, in record order, then the
// game's own actor variables.
#pragma once
#include "core/string.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_vars.h"
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The host-bound globals, one record in the script space.
struct stScriptCells {
    int32_t conditionalResult;
    int32_t frame;
    int32_t real_fps;
    int32_t xmouse;
    int32_t ymouse;
    int32_t measured;      // the integer the binding measures offsets and sizes into
    int32_t measuredSize;  // and a second one, for an address and a size together
    double musicvol;
};

// One actor variable: its global cell and the field it stands for (its
// offset and size: the bounds of the variable's address). A text field is
// reached through a pointer variable bounded to the field.
struct stActorVarBinding {
    int32_t cell;
    uint32_t offset;
    uint32_t size;
    bool pointer;
};

// A game's own actor variable: 0 long, 1 double, 2 text.
struct stUserActorVar {
    std::string name;
    uint8_t type;
};

struct ScriptBindingState {
    stScriptCells* cells = nullptr;
    stActorVars* placeholder = nullptr;
    stActorVars* invalid = nullptr;
    stActorVars* initial = nullptr;
    size_t blockSize = kActorRecordSize;
    std::vector<stActorVarBinding> actorVars;
    std::vector<stUserActorVar> userVars;
    int32_t collideCell = -1, parentCell = -1, creatorCell = -1;
    std::string output;
    // Where the first message of the innermost run in progress goes (none
    // outside runs), and the run messages the author was told of, each
    // once per script.
    std::string* runMessage = nullptr;
    std::set<std::string> reportedRunMessages;
    // The actors CreateActor made during the run in progress.
    std::vector<ActorRef> created;
    int32_t depth = 0;
};
ScriptBindingState& scriptState();

// Names formatted into declarations are C identifiers, nothing else.
bool isScriptIdentifier(const char* name);

// Points a bound variable's cell at a block (a whole record).
void bindCell(int32_t cell, const stActorVars* block);
// Points every actor variable at its field of the block.
void bindActorVariables(const stActorVars* block);
// The actor name's variable at the block, declared when scripts do not know
// the name yet; false when the name is no identifier or does not declare.
bool bindActorName(const char* name, const stActorVars* block);
bool bindActorNameAt(const char* name, ScriptAddress address);
// Removes a global name from the interpreter when it is declared.
void removeSymbolIfDefined(const char* name);
// Script file names (the files scripts open and the files their text
// includes) lead into the folder of the game that runs now: called before
// script text is compiled or run.
void followGameFolder();
// Makes the special blocks anew at the current block size.
void resizeSpecialBlocks();
