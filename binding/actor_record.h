// The texts that declare the actor record (stActorVars) and the time record
// to the interpreter. The declaration lays the record out exactly as the
// host does (runtime/world/actor_vars.h); user actor variables go between
// actorVarsDeclaration and actorVarsClosing.
#pragma once
#include "core/string.h"
#include "runtime/world/actor_vars.h"
#include <string>

struct ScriptPrelude {
    vekString actorVarsDeclaration;
    vekString actorVarsClosing;
    vekString timeDeclaration;
};
const ScriptPrelude& scriptPrelude();

// True for the name of one of the record's fixed fields.
bool isActorRecordField(const std::string& name);
