// The one interpreter state, with the front end's and the C library's parts.
#include "interpreter/vm/state.h"
#include "interpreter/vm/attention.h"

#include "interpreter/clib/clib_state.h"
#include "interpreter/front/front_state.h"

namespace {

// The state and the parts it reaches, made and let go as one.
struct WholeState {
    InterpreterState core;
    FrontState front;
    ClibState clib;
};

InterpreterState* newState()
{
    WholeState* whole = new WholeState;
    whole->core.front = &whole->front;
    whole->core.clib = &whole->clib;
    return &whole->core;
}

}  // namespace

InterpreterState* interp = newState();

InterpreterSettings& interpreterSettings()
{
    return interp->settings;
}

void resetInterpreterSession()
{
    interp->settings = InterpreterSettings{};
    interp->messages = MessageState{};
    interp->frontHooks = interp->installedFrontHooks;
    lowerScriptAttention();
    setVekMaxGameMem(kDefaultMaxGameMem);
}
