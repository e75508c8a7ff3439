// Script text through the binding: compiled as an action script and run
// on a small fixture game (two actors in game mode). Shared by the test
// suite and the libFuzzer target.
#pragma once
#include <cstddef>
#include <cstdint>

// Compiles `data` (up to its first NUL) as a script and runs it for the
// fixture's event actor and collide actor, unless its text has a loop
// keyword (the machine has no instruction budget) or calls openUrl. The
// fixture is made on the first call and kept.
void fuzzBindingOnce(const uint8_t* data, size_t size);
