// Random and mutated script text through the whole front end. Shared by
// the test suite and the libFuzzer target.
#pragma once

#include <cstddef>
#include <cstdint>

// Compiles `data` as one unit, in game mode under a small memory limit,
// and once more when it compiled, then with an error at its end.
// The unit runs when it compiled and its text has no loop keyword (the
// machine has no instruction budget, so a loop could run for ever);
// otherwise it is compiled only.
void fuzzScriptOnce(const uint8_t* data, size_t size);
