// libFuzzer entry for the virtual machine; built only when VEK_LIBFUZZER is
// defined (clang++ -fsanitize=fuzzer,address -DVEK_LIBFUZZER).
#ifdef VEK_LIBFUZZER
#include "tests/interpreter/vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzVmOnce(data, size);
    return 0;
}
#endif
