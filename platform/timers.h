// Game timers: a list that the main thread runs from its event wait, so
// every callback runs on the main thread and may add and remove timers
// directly. Intervals are measured on the game clock; paused time never
// makes a timer fire.
#pragma once
#include <SDL.h>
#include <cstdint>

// A timer's identity. Never reused while the timer lives, and never taken
// for a later timer: 0 is no timer.
using VekTimerID = uint32_t;

// Gets the interval and the parameter; answers the next interval, 0 to end
// the timer.
using VekTimerCallback = Uint32 (*)(Uint32 interval, void* param);

// Newest first; the interval is counted from now. An interval of 0 is
// never due.
VekTimerID vekAddTimer(Uint32 interval, VekTimerCallback callback, void* param);
bool vekRemoveTimer(VekTimerID id);

// Runs the timers that are due; true when a callback ran. A callback that
// adds or removes a timer ends the walk: the rest wait for the next call.
bool vekRunDueTimers();
