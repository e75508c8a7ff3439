// libFuzzer entry for the script front end; built only when VEK_LIBFUZZER
// is defined (clang++ -fsanitize=fuzzer,address -DVEK_LIBFUZZER).
#ifdef VEK_LIBFUZZER
#include "tests/interpreter/front_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzScriptOnce(data, size);
    return 0;
}
#endif
