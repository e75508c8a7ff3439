// The memory yardstick of the player: a bare SDL program that opens a window
// of the given size the way the player does and idles on its events, so
// /proc/PID/smaps_rollup of the two can be compared. With --mixer it also
// loads SDL_mixer (with everything it links) and opens the audio device
// with the player's settings, which shows what the sound libraries cost.
//
//   bench_bare_window [width height] [--mixer] [--seconds N]
//
// Prints its process id, then idles for N seconds (default 30) or until the
// window is closed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Loads SDL_mixer at run time, so that without --mixer the program carries
// none of it; false when the library cannot be had.
bool openMixer()
{
    void* lib = dlopen("libSDL_mixer-1.2.so.0", RTLD_NOW);
    if (!lib) return false;
    auto open = reinterpret_cast<int (*)(int, Uint16, int, int)>(dlsym(lib, "Mix_OpenAudio"));
    auto channels = reinterpret_cast<int (*)(int)>(dlsym(lib, "Mix_AllocateChannels"));
    if (!open || !channels || open(44100, AUDIO_S16LSB, 2, 512) != 0) return false;
    channels(16);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int width = 480, height = 360, seconds = 30;
    bool mixer = false;
    int sizes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mixer") == 0)
            mixer = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (sizes < 2)
            (sizes++ == 0 ? width : height) = std::atoi(argv[i]);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | (mixer ? SDL_INIT_AUDIO : 0)) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    if (!SDL_SetVideoMode(width, height, 0, SDL_SWSURFACE)) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        return 1;
    }
    if (mixer && !openMixer()) std::fprintf(stderr, "SDL_mixer could not open the audio device\n");
    std::printf("%d\n", int(getpid()));
    std::fflush(stdout);
    Uint32 end = SDL_GetTicks() + Uint32(seconds) * 1000;
    bool running = true;
    while (running && SDL_GetTicks() < end) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        SDL_Flip(SDL_GetVideoSurface());
        SDL_Delay(10);
    }
    SDL_Quit();
    return 0;
}
