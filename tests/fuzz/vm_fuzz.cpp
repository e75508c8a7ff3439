// Fuzz target: random code for the virtual machine, validated and run.
#include "tests/support/vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzVmOnce(data, size);
    return 0;
}
