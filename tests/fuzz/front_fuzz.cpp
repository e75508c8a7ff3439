// Fuzz target: arbitrary script text through the whole front end.
#include "tests/support/front_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzScriptOnce(data, size);
    return 0;
}
