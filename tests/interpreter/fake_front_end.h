// A stand-in for the front end: just enough of a "parser" to drive whole
// units through the compile entry points. Each line of a unit is one
// command:
//   int NAME          declare a global int (a new data cell)
//   static NAME       the same, visible only inside its unit
//   array NAME N      a global array of N bytes (its block in the cell,
//                     FakeFrontEnd::lastArray)
//   use NAME          look NAME up (FakeFrontEnd::found, ::hidden)
//   string TEXT       intern TEXT (FakeFrontEnd::lastString)
//   alloc N           a tracked block of N bytes made by the unit
//   set NAME V        emit NAME = V
//   result NAME       emit R := NAME
//   call NAME         emit a host call of the built-in NAME, result kept
//   redeclare NAME    give NAME a prototype type in this unit
//   error / warning   report one
#pragma once

#include <string>

#include "interpreter/vm/env.h"
#include "interpreter/front_vm_seam.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/symbols.h"

struct FakeFrontEnd {
    static void install();
    static void uninstall();
    static SymbolEntry* found;
    static bool hidden;
    static ScriptAddress lastString;
    static ScriptAddress lastArray;
};
