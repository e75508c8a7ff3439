// The one interpreter state, with the front end's and the C library's parts.
#include "interpreter/vm/state.h"

namespace {

InterpreterState* newState() { return new InterpreterState; }

}  // namespace

InterpreterState* interp = newState();

InterpreterSettings& interpreterSettings() { return interp->settings; }
