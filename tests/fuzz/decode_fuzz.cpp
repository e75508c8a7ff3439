// Fuzz target: every decoder of Compression over arbitrary blocks, and
// sprite-frame unpacking from a short stream. Each must stop and stay inside
// both buffers, and unpacking in pieces or into a growing buffer must give
// what unpacking at once gives.
#include "core/compression.h"
#include "platform/stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    static const int32_t versions[] = {0, 18, 19, 20};
    int32_t version = versions[data[0] & 3];
    bool useVersion = !(data[0] & 4);
    bool fromStream = data[0] & 8;
    uint32_t outSize = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    const uint8_t* src = data + 3;
    uint32_t storedSize = uint32_t(size - 3);

    // Exactly outSize bytes, so that a write past them is caught.
    std::vector<uint8_t> out(outSize);
    if (fromStream) {
        std::vector<uint8_t> file(src, src + storedSize);
        SDL_RWops* rw = vekRWFromMem(file.data(), int(file.size()));
        // The stored size may claim more than the stream holds.
        uint32_t claimed = storedSize + (data[0] >> 4) * 7;
        decompressNrv2bFromStream(out.data(), outSize, rw, claimed);
        SDL_RWclose(rw);
    } else {
        std::vector<uint8_t> stored(src, src + storedSize);
        bool ok = Compression(version).Decompress(outSize, useVersion, storedSize, stored.data(), out.data());
        std::vector<uint8_t> pieces(outSize);
        Compression compression(version);
        if (compression.BeginDecompress(outSize, useVersion, storedSize, stored.data(), pieces.data()) != ok)
            std::abort();
        uint32_t step = 1 + uint32_t(data[0] >> 4) * 97;
        for (uint32_t n = 0; n < outSize; n += step) compression.DecodeUpTo(n);
        compression.DecodeUpTo(outSize);
        if (ok && pieces != out) std::abort();
        // Growing the output as it comes changes nothing but the memory taken.
        std::vector<uint8_t> grown;
        if (Compression(version).Unpack(outSize, useVersion, storedSize, stored.data(), grown) != ok ||
            (ok && grown != out))
            std::abort();
    }
    return 0;
}
