// The machine's dispatch table, and the attention flag that redirects it.
//
// runCode goes to every instruction's handler through dispatchTable. While
// the attention flag (VmState::attention) is raised, the entries of the
// instructions through which a run can go round for ever lead to the
// machine's attention handler instead: the plain instructions that jump,
// switch, call or long-jump, and every combined instruction (its run may
// hold one). So a run meets the handler before its next such instruction,
// and while the flag is down the machine reads nothing to look for it.
//
// The flag is the record; the entries follow it. Raising it (from any
// thread or a signal handler) stores the flag, then the entries; lowering
// it puts the entries back, then reads the flag again, so that a raise
// that overlaps a lowering is never lost. Every access is a lock-free
// atomic, with a fence between the flag and the entries on either side.
#pragma once

#include <atomic>

#include "interpreter/vm/opcodes.h"

extern std::atomic<void*> dispatchTable[kDispatchTableSize];

// Called by runCode once, with each dispatch number's handler and the
// attention handler; when the flag is already raised the entries lead to
// the latter at once.
void installDispatchHandlers(void* const* handlers, void* attentionHandler);

// The handler of a dispatch number, whatever the flag says (after the
// installation).
void* dispatchHandler(int32_t dispatch);

// Lowers the flag and puts the entries back; entries a raise made
// meanwhile lead to the attention handler again.
void lowerScriptAttention();
