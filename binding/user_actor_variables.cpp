#include "binding/user_actor_variables.h"
#include "binding/actor_record.h"
#include "interpreter/interpreter.h"
#include <cstdio>

namespace {

// Whether a record field of that name declares: a keyword, or a constant
// that the preprocessor puts in the name's place, does not.
bool declaresAsField(const std::string& name)
{
    removeSymbolIfDefined("_vekFieldProbe");
    const bool declared = compileFormatted("typedef struct { long %s; } _vekFieldProbe;", name.c_str());
    removeSymbolIfDefined("_vekFieldProbe");
    scriptState().output.clear();
    return declared;
}

// Why the name cannot be a variable of the record, or null when it can.
const char* whyLeftOut(const std::string& name)
{
    if (!isScriptIdentifier(name.c_str())) return "the name is no identifier";
    if (isActorRecordField(name)) return "the actor record has a field of that name";
    if (isGlobalDeclared(name.c_str())) return "scripts already know that name";
    if (!declaresAsField(name)) return "the name is a word of the script language";
    return nullptr;
}

}  // namespace

std::vector<stUserActorVar> declarableUserActorVariables(const std::vector<stUserActorVar>& vars)
{
    std::vector<stUserActorVar> unique;
    for (const stUserActorVar& v : vars) {
        bool seen = false;
        for (stUserActorVar& u : unique)
            if (u.name == v.name) {
                u.type = v.type;
                seen = true;
            }
        if (!seen) unique.push_back(v);
    }
    std::vector<stUserActorVar> declarable;
    for (const stUserActorVar& v : unique) {
        if (const char* why = whyLeftOut(v.name))
            std::fprintf(stderr, "user actor variable \"%s\" left out: %s\n", v.name.c_str(), why);
        else
            declarable.push_back(v);
    }
    return declarable;
}
