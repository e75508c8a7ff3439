// The game's global code: named units of C text with the functions and
// variables every script may use, and extra texts compiled as they are.
// Each unit compiles as an interpreter unit of its own name, so it can be
// removed and compiled again. A packed game compiles nothing while it
// loads: its units wait until the first script that fails to compile
// rebuilds them.
#pragma once
#include "core/string.h"
#include "runtime/data/game_definition.h"
#include <vector>

// The definition's global code: compiled at once, or kept pending in a
// packed game.
void loadGlobalCode(const std::vector<stCodeUnit>& units, const std::vector<vekString>& extras);
// Compiles one unit under its name, replacing an earlier one; false when
// the compile reported an error.
bool compileGlobalUnit(const vekString& name, const vekString& code);
// Compiles everything pending (nothing when nothing is).
void rebuildGlobalCode();
void unloadGlobalUnit(const vekString& name);
void unloadAllGlobalCode();
// True once an extra text has been compiled: its code, outside any unit,
// stays for good and keeps the addresses it was compiled with.
bool globalCodeOutsideUnitsLives();
// True when the unit of that name failed; false for an unknown name.
bool globalUnitFailed(const vekString& name);
