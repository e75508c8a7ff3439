// Reads the input as a saved-variables file, its version and CRC fixed up so
// that the records are parsed, then writes the records it kept and reads
// them back: the same data must come out.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include "binding/saved_variables.h"
#include "core/crc32.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(8, 0);
    file[0] = uint8_t(kVariablesFileVersion);
    file.insert(file.end(), data, data + size);
    const uint32_t crc = size > 0 ? crc32(size, file.data() + 8) : 0;
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(crc >> (8 * i));
    std::vector<stSavedVar> records, again;
    if (!parseVariablesFile(file, records)) std::abort();
    if (!parseVariablesFile(buildVariablesFile(records), again) || again.size() != records.size()) std::abort();
    for (size_t i = 0; i < records.size(); ++i)
        if (again[i].data != records[i].data || again[i].type != records[i].type ||
            again[i].arraySize != records[i].arraySize)
            std::abort();
    return 0;
}
