// The game clock: SDL's millisecond clock made pausable. While the game is
// suspended or paused the clock stands still and the audio device is paused
// with it; music of every kind is mixed on the audio device, MIDI included,
// so it pauses too. Every reader of game time uses vekGetTicks.
#pragma once
#include <SDL.h>

// Raw time minus the total paused time; while paused, the value at the
// pause.
Uint32 vekGetTicks();

// One level only: a second pause, or a resume when running, does nothing.
void pauseGameClock();
void resumeGameClock();

// The raw clock behind vekGetTicks (SDL_GetTicks unless a test sets
// another; null restores it).
void setRawClock(Uint32 (*rawClock)());
