// The game's own actor variables as the actor record can take them.
#pragma once
#include "binding/script_state.h"
#include <vector>

// One variable per name, in the order the names first come: a name given
// again is the same variable and takes the later type, as in a map from
// name to type. A name the record or the script language already holds (a
// field of the record, a name scripts know, a keyword or a constant) would
// make the record fail to declare and is left out, with a line on stderr
// that names it and says why. The game's earlier variables must already be
// gone from the interpreter, or their names count as known.
std::vector<stUserActorVar> declarableUserActorVariables(const std::vector<stUserActorVar>& vars);
