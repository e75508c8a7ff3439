// The process around the game: the entry with its exit handlers, start-up,
// the choice of the game file, the main loop, shutdown and the exit codes
// (0 normal end and failed load, 3 no video mode, 5 out of memory, 254 SDL
// too old, 255 SDL failed to initialise; each but the normal end says why
// on standard error).
#pragma once
#include <SDL.h>

// The entry: catches the close signals, initialises SDL without the
// parachute, registers the exit handlers, runs gameMain and exits with 0
// whatever it returned.
[[noreturn]] void runProgram(int argc, char** argv);

// The game's main function: 0 after a normal end, 1 after a failed load.
int gameMain(int argc, char** argv);

// Start-up; ends the process itself on failure. Video must start (it gets a
// few tries); without audio the game runs silent.
void appInit();
// Sets a video mode, never an OpenGL one.
SDL_Surface* setVideoModeChecked(Uint32 flags, int width, int height);
// Allows frame ticks once the game is loaded: the first is due at once.
void afterLoadSetup();
// One round of the main loop: true while it is to go on.
bool mainLoopStep();
// Waits for an event or a due frame tick (an SDL_USEREVENT); a close
// signal (an SDL_QUIT) comes before both, queued events before a tick.
// False when the event queue reports an error.
bool waitEventOrTick(SDL_Event& event);
// True for a mouse motion to the position of the last one passed on, which
// the main loop drops; any other motion becomes the last one.
bool isRepeatedMotion(const SDL_Event& event);
void appShutdown();
// An exit the program takes itself before its end (SDL too old or failing,
// no video mode): its reason, one line on standard error, is all it says.
// The main-running flag is cleared first, as the out-of-memory exit does,
// so that the abnormal-exit report is left to exits the program does not
// take itself.
[[noreturn]] void exitWithReason(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Exit code 3: no video mode of that size can be set.
[[noreturn]] void exitWithoutVideoMode(int width, int height);
// Exit handler: reports an exit taken while the game's main function ran
// that is none of the program's own.
void abnormalExitHandler();
// The game's part of the memory purge.
void purgeRuntimeObjects();
