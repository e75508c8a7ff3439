// The window manager's close requests, caught as Xlib reads them from SDL's
// display connection, before SDL's X11 driver can throw them away.
#include "platform/system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// Xlib's hook for turning a wire event into an XEvent; the wire record's
// layout is not needed here, only passed on.
using WireToEvent = Bool (*)(Display*, XEvent*, void*);
using SetWireToEvent = WireToEvent (*)(Display*, int, WireToEvent);
using InternAtom = Atom (*)(Display*, const char*, Bool);
using EventTest = Bool (*)(Display*, XEvent*, XPointer);
using CheckIfEvent = Bool (*)(Display*, XEvent*, EventTest, XPointer);

WireToEvent xlibClientMessage = nullptr;  // Xlib's own converter, which queues the event
Atom wmProtocols = 0, wmDeleteWindow = 0;

bool isDeleteWindow(const XEvent& event)
{
    const XClientMessageEvent& message = event.xclient;
    return event.type == ClientMessage && message.message_type == wmProtocols && message.format == 32 &&
           static_cast<Atom>(message.data.l[0]) == wmDeleteWindow;
}

Bool noteDeleteWindow(Display* display, XEvent* event, void* wire)
{
    const Bool queued = xlibClientMessage(display, event, wire);
    if (queued && isDeleteWindow(*event)) noteCloseRequest();
    return queued;
}

Bool queuedDeleteWindow(Display*, XEvent* event, XPointer)
{
    return isDeleteWindow(*event);
}

Bool noEvent(Display*, XEvent*, XPointer)
{
    return False;
}

// SDL's X11 display, or false under another driver or before video.
bool sdlDisplay(SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display;
}

}  // namespace

void readWindowCloseRequests()
{
    // The watch is set up, so SDL's X11 driver runs and has Xlib loaded.
    SDL_SysWMinfo info;
    if (!xlibClientMessage || !sdlDisplay(info)) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    // XCheckIfEvent reads from the connection whatever its queue holds;
    // the watch sees each event as it is queued, and the test takes none.
    if (const auto checkIfEvent = reinterpret_cast<CheckIfEvent>(dlsym(xlib, "XCheckIfEvent"))) {
        info.info.x11.lock_func();
        XEvent event;
        checkIfEvent(info.info.x11.display, &event, noEvent, nullptr);
        info.info.x11.unlock_func();
    }
    dlclose(xlib);
}

void catchWindowCloseRequests()
{
    SDL_SysWMinfo info;
    if (!sdlDisplay(info)) return;
    Display* display = info.info.x11.display;
    // SDL's X11 driver has Xlib loaded already; this only finds it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    const auto setWireToEvent = reinterpret_cast<SetWireToEvent>(dlsym(xlib, "XESetWireToEvent"));
    const auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    const auto checkIfEvent = reinterpret_cast<CheckIfEvent>(dlsym(xlib, "XCheckIfEvent"));
    if (setWireToEvent && internAtom && checkIfEvent) {
        info.info.x11.lock_func();
        wmProtocols = internAtom(display, "WM_PROTOCOLS", False);
        wmDeleteWindow = internAtom(display, "WM_DELETE_WINDOW", False);
        // A display watched already hands back this hook: Xlib's stays kept.
        const WireToEvent previous = setWireToEvent(display, ClientMessage, noteDeleteWindow);
        if (previous != noteDeleteWindow) xlibClientMessage = previous;
        // A request Xlib queued while video started, before the watch.
        XEvent event;
        while (checkIfEvent(display, &event, queuedDeleteWindow, nullptr)) noteCloseRequest();
        info.info.x11.unlock_func();
    }
    dlclose(xlib);
}
