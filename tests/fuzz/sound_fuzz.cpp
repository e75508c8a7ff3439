// Fuzz target: an embedded sound of a packed game, with its size header and
// stored bytes taken from the input, loaded by name through the pack.
#include "platform/files.h"
#include "platform/stream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 512) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const int32_t versions[] = {18, 19, 20, 25};
    int32_t version = versions[data[0] & 3];
    // The claimed size is taken as it stands, up to the cap.
    std::vector<uint8_t> file(data + 1, data + size);
    PackEntry* entry = newPackEntry("snd\\x.wav", 0, uint32_t(file.size()));
    SDL_RWops* container = vekRWFromMem(file.data(), int(file.size()));
    mountGamePack(container, 0, entry);
    if (Mix_Chunk* chunk = loadSoundFile("snd/x.wav", true, version)) Mix_FreeChunk(chunk);
    SDL_RWclose(container);
    return 0;
}
