/*
 * Names the X11 window class after the executable through SDL's environment variable, retries the
 * start of SDL's video, and holds a flag that reading clears.
 */
#include "platform/window.h"
#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace {

bool surfacesLost = false;

constexpr int kVideoStartTries = 5;
constexpr Uint32 kVideoStartPauseMs = 20;

}  // namespace

bool startVideo(int (*initSubSystem)(Uint32 flags))
{
    // Up to five tries with four pauses between them: the last failure returns without sleeping,
    // so giving up costs about 80 ms of delay plus the tries themselves.
    for (int tries = 1;; ++tries) {
        if (initSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (tries == kVideoStartTries) return false;
        SDL_Delay(kVideoStartPauseMs);
    }
}

vekString getModuleBaseName(const char* path)
{
    if (!path) return vekString();
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* cut = slash > backslash ? slash : backslash;
    return vekString(cut && cut[1] ? cut + 1 : path);
}

vekString windowClassName(const char* executablePath)
{
    if (!executablePath || !*executablePath) return vekString("Vekora");
    size_t n = std::strlen(executablePath);
    // Only the dot's place is checked, and something must stand before it: "a.exe" has 5
    // characters and gives "a", while ".exe" has 4 and stays whole.
    if (n > 4 && executablePath[n - 4] == '.') n -= 4;
    vekString cutPath(executablePath, static_cast<int>(n));
    return getModuleBaseName(cutPath.GetCharBuf());
}

void vekRegisterApp(const char* executablePath)
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    vekString name = windowClassName(executablePath);
    setenv("SDL_VIDEO_X11_WMCLASS", name.GetCharBuf(), 0);
}

bool takeSurfacesLostFlag()
{
    bool lost = surfacesLost;
    surfacesLost = false;
    return lost;
}

void raiseSurfacesLostFlagForTest()
{
    surfacesLost = true;
}

int waitForVerticalRetrace()
{
    SDL_Delay(1);
    return 0;
}
