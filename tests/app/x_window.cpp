/*
 * Reaches the X server named by DISPLAY through Xlib functions looked up at run time, to ask a
 * window to close or to wait for one to appear. Each of the two calls loads the library, opens its
 * own connection, searches the root window's children for the class and closes the connection
 * again. A missing library or function, or a display that stays unreachable, gives false.
 */
#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Xlib, reached through the library that SDL's X11 driver loads, so the
// tests need not link it.
struct Xlib {
    // Must stay the first member: members are initialised in declaration order, and every get()
    // below reads it.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <class F> F* get(const char* name) const
    {
        return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
    }
    decltype(&XOpenDisplay) openDisplay = get<decltype(XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = get<decltype(XCloseDisplay)>("XCloseDisplay");
    decltype(&XInternAtom) internAtom = get<decltype(XInternAtom)>("XInternAtom");
    decltype(&XQueryTree) queryTree = get<decltype(XQueryTree)>("XQueryTree");
    decltype(&XGetClassHint) getClassHint = get<decltype(XGetClassHint)>("XGetClassHint");
    decltype(&XSendEvent) sendEvent = get<decltype(XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(XFlush)>("XFlush");
    decltype(&XFree) free = get<decltype(XFree)>("XFree");
    bool complete() const
    {
        return openDisplay && closeDisplay && internAtom && queryTree && getClassHint && sendEvent && flush && free;
    }
    ~Xlib()
    {
        if (library) dlclose(library);
    }
};

// Looks at direct children of the root only, and takes the first whose class or instance name
// matches; 0 means none.
Window windowOfClass(const Xlib& x, Display* display, const std::string& windowClass)
{
    Window root, parent, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!x.queryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        // A window without WM_CLASS gives zero and no strings to free.
        if (!x.getClassHint(display, children[i], &hint)) continue;
        if ((hint.res_class && windowClass == hint.res_class) || (hint.res_name && windowClass == hint.res_name))
            found = children[i];
        // Xlib allocates both strings and the list of children, and leaves freeing them to the
        // caller.
        if (hint.res_name) x.free(hint.res_name);
        if (hint.res_class) x.free(hint.res_class);
    }
    if (children) x.free(children);
    return found;
}

constexpr int kPollMs = 50;

// A loaded X server may refuse a connection for a moment, as the player's
// own start-up allows for; so the display is tried until the deadline.
Display* openDisplayWithin(const Xlib& x, int timeoutMs)
{
    Display* display = x.openDisplay(nullptr);
    // Counts only the sleeps: 10000 ms allows 200 further tries after the first, and 0 allows
    // none.
    for (int waited = 0; !display && waited < timeoutMs; waited += kPollMs) {
        usleep(kPollMs * 1000);
        display = x.openDisplay(nullptr);
    }
    return display;
}

}  // namespace

// True says that the request was sent, not that the window has closed; the client decides what to
// do with it.
bool askWindowToClose(const std::string& windowClass)
{
    const Xlib x;
    if (!x.complete()) return false;
    Display* display = openDisplayWithin(x, 10000);
    if (!display) return false;
    const Window window = windowOfClass(x, display, windowClass);
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x.internAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(x.internAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window.
        x.sendEvent(display, window, False, NoEventMask, &event);
        x.flush(display);
    }
    x.closeDisplay(display);
    return window != 0;
}

bool waitForWindow(const std::string& windowClass, int timeoutMs)
{
    const Xlib x;
    if (!x.complete()) return false;
    Display* display = openDisplayWithin(x, timeoutMs);
    if (!display) return false;
    bool found = windowOfClass(x, display, windowClass) != 0;
    // After the first look, a timeout of 120 ms allows three more, at 50, 100 and 150 ms of sleep.
    for (int waited = 0; !found && waited < timeoutMs; waited += kPollMs) {
        usleep(kPollMs * 1000);
        found = windowOfClass(x, display, windowClass) != 0;
    }
    x.closeDisplay(display);
    return found;
}
