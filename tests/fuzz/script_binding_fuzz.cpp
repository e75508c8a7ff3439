// Script text compiled and run through the binding on a small fixture game.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include "tests/support/script_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzBindingOnce(data, size);
    return 0;
}
