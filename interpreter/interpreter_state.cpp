// The one interpreter state, with the front end's and the C library's parts.
#include "interpreter/vm/state.h"

#include "interpreter/front/front_state.h"

namespace {

// The state and the parts it reaches, made and let go as one.
struct WholeState {
    InterpreterState core;
    FrontState front;
};

InterpreterState* newState() {
    WholeState* whole = new WholeState;
    whole->core.front = &whole->front;
    return &whole->core;
}

}  // namespace

InterpreterState* interp = newState();

InterpreterSettings& interpreterSettings() { return interp->settings; }
