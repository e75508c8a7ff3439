// The embedded C interpreter: the one header the host includes.
//
//   address_space  the script address space (32-bit script addresses)
//   values         Value, SafePointer, StackCell
//   opcodes        the instruction set, defined once
//   code           Instruction, CodeBlock, emitting and joining code
//   memory         tracked memory and the vekMaxGameMem limit
//   messages       the message sink and the four senders
//   env            InterpreterEnv, data areas, string pool
//   symbols        SymbolEntry and the symbol table
//   host_calls     callee ids, host wrappers and their argument cells
//   compile        initialisation, built-ins, compile entry points, rollback
//   vm             runCode
//   frontend_seam  the hooks the front end fills in
#pragma once

#include "interpreter/address_space.h"
#include "interpreter/code.h"
#include "interpreter/compile.h"
#include "interpreter/env.h"
#include "interpreter/frontend_seam.h"
#include "interpreter/host_calls.h"
#include "interpreter/memory.h"
#include "interpreter/messages.h"
#include "interpreter/opcodes.h"
#include "interpreter/symbols.h"
#include "interpreter/values.h"
#include "interpreter/vm.h"
