// Reads a path record from the input and asks the path for positions and
// angles over its frames and beyond, re-times it by length, then sets keys
// and adds points to it. The first byte picks the reader settings: bit 0
// stored strings, bit 1 scrambled, bits 2-4 the container's minor version.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include <SDL.h>
#include <cmath>
#include <cstdint>
#include "core/reader_settings.h"
#include "runtime/data/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    dataStringsStored = data[0] & 1;
    scrambledStrings = data[0] & 2;
    dataFileMinorVersion = (data[0] >> 2) & 7;
    gameDataVersion = 49;
    SDL_RWops* rw = SDL_RWFromConstMem(data + 1, int(size - 1));
    Path path;
    bool loaded = path.Load(rw);
    SDL_RWclose(rw);
    if (!loaded) return 0;

    volatile int64_t sink = 0;
    const int last = path.GetLastFrame();
    for (int f = -2; f <= last + 2; f += 1 + last / 64) {
        sink = sink + path.GetX(f) + path.GetY(f + 0.5) + int64_t(path.GetAngle(f) < 360);
        PathPosition p = path.GetPoint(f);
        sink = sink + int64_t(std::isfinite(p.x));
    }
    path.SpreadKeysByLength();
    for (int i = 1; i < path.GetKeyCount(); ++i)
        if (path.GetKey(i - 1).frame > path.GetKey(i).frame) __builtin_trap();
    path.SetKey(last / 2, 1, 3, 0.5, 0, 0);
    path.AddPoint(1, 2, 0);
    sink = sink + path.GetX(last / 3);
    return 0;
}
