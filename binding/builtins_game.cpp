// Game control, time and the actor look-ups scripts call.
#include "binding/builtins.h"
#include "binding/script_state.h"
#include "runtime/actor_registry.h"
#include "runtime/gamecontrol.h"
#include <SDL.h>

namespace {

Value* exitGameBuiltin(Value* r)
{
    if (!inGameMode()) return resultInt(r, 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return resultInt(r, 1);
}

// The record of a clone name ("ball.2") or a plain name; the invalid-actor
// record for none or a special name.
Value* getcloneBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    std::string name;
    Actor* a = argText(1, name) ? actorRegistry().GetActor(vekString(name.c_str())) : nullptr;
    const bool found = a && !isActorCode(a) && a->vars;
    return resultPointer(r, recordPointer(found ? a->vars : scriptState().invalid));
}

const stBuiltinRow kGameRows[] = {
    {"ExitGame", "int ExitGame(void);", exitGameBuiltin},
};

const stBuiltinRow kActorRows[] = {
    {"getclone", "Actor *getclone(char *cloneName);", getcloneBuiltin},
};

}  // namespace

void registerGameBuiltins()
{
    registerRows(kGameRows);
}

void registerActorBuiltins()
{
    registerRows(kActorRows);
}
