// The few host-system services the player needs beside SDL: thread
// priorities, the executable's own path, the window's show state and icon,
// and the close requests.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// Thread priorities, with the host values the game asks for.
enum ThreadPriority : int {
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_TIME_CRITICAL = 15,
};
// Sets the calling thread's priority where the system permits; otherwise the
// thread silently keeps the one it has. The request is recorded either way.
// The system is asked only when the thread's value differs from the one
// wanted and that value was not just refused: asking again for what the
// thread already has costs nothing.
void setThreadPriority(ThreadPriority priority);
// The system calls the priority requests made, on every thread.
extern std::atomic<int> prioritySystemCalls;
// The last priority requested for the calling thread.
ThreadPriority threadPriority();

// The executable's full path, or empty when the system does not tell.
std::string executablePath();
// The process's current directory, or empty when the system does not tell.
std::string currentDirectory();

// Window show requests.
enum ShowWindowState : int {
    SW_SHOWMAXIMIZED = 3,
    SW_RESTORE = 9,
};
// The window manager decides how the window shows; the request is recorded.
void showWindow(ShowWindowState state);
// The last request, 0 before the first.
extern std::atomic<int> lastShowWindowRequest;

// The executable carries no icon of its own; the request is only counted.
void setWindowIconFromExecutable();
extern std::atomic<int> executableIconRequests;

// SIGTERM and SIGINT ask the player to close, as closing its window does.
// Once caught, each only raises a flag, which the main loop takes; SDL then
// keeps these handlers instead of its own.
void catchCloseSignals();
// A window manager's request to close the window (WM_DELETE_WINDOW), seen
// as Xlib reads it from SDL's display. SDL's X11 driver throws away the
// events queued while it makes its window, so a request that comes between
// the start of video and the end of the first SDL_SetVideoMode would be
// lost; this raises the same flag as a close signal. Called once video has
// started; under a driver other than X11 it does nothing.
void catchWindowCloseRequests();
// Lets Xlib read what the X server has sent on SDL's display, taking no
// event from its queue, so that a close request among it raises the close
// flag while the main thread is away from SDL's event pump (in a script);
// SDL still gets every event, in order. Main thread only; under a driver
// other than X11, or before catchWindowCloseRequests, it does nothing.
void readWindowCloseRequests();
// Raises the close flag, as a close signal does.
void noteCloseRequest();
// Called whenever the close flag is raised, from the signal handler too:
// it must be async-signal-safe. None by default.
void setCloseRequestHook(void (*hook)());
// Whether a close request came since the last call; clears the flag.
bool takeCloseSignal();
// Whether a close request came that takeCloseSignal has not taken yet.
bool closeRequestPending();
