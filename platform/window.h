// Window naming, the lost-surface flag and the wait for the vertical
// retrace.
#pragma once
#include <SDL.h>
#include "core/string.h"

// The text after the last path separator ('/' or '\'); the whole path when
// there is none or nothing follows it.
vekString getModuleBaseName(const char* path);

// The window class name for an executable path: a three-letter extension
// is dropped, then the base name is taken ("...\Space Race.exe" gives
// "Space Race"); "Vekora" when there is no path.
vekString windowClassName(const char* executablePath);

// Names the window class after the executable. SDL's X11 driver reads the
// name from SDL_VIDEO_X11_WMCLASS when its video starts, so this runs
// before SDL_Init with SDL_INIT_VIDEO; a name the environment already sets
// is kept. Only the first call names anything.
void vekRegisterApp(const char* executablePath);

// Starts SDL's video through initSubSystem (SDL_InitSubSystem but in
// tests). SDL's X11 driver opens the display, closes it and opens it again
// at once; an X server may refuse that second connection for a moment
// (EAGAIN), so start-up gets a few tries before it counts as failed.
bool startVideo(int (*initSubSystem)(Uint32 flags) = SDL_InitSubSystem);

// Whether the display surfaces were lost since the last call; clears the
// flag. X11 never loses them, so only tests raise it.
bool takeSurfacesLostFlag();
void raiseSurfacesLostFlagForTest();

// Gives the display time before a frame is shown: 1 ms. Returns 0.
int waitForVerticalRetrace();
