// A window manager's close request that reaches the player while SDL is
// still making its window: SDL's X11 driver throws the queued events away
// then, so without a watch on the display the request is lost.
#include "platform/system.h"
#include "platform/window.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace {

// Sends WM_DELETE_WINDOW to the window from the player's own display
// connection and waits until the server has handled it, as a window
// manager's request would be.
bool askToClose(Display* display, Window window)
{
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return false;
    const auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib, "XInternAtom"));
    const auto sendEvent = reinterpret_cast<decltype(&XSendEvent)>(dlsym(xlib, "XSendEvent"));
    const auto sync = reinterpret_cast<decltype(&XSync)>(dlsym(xlib, "XSync"));
    const bool found = internAtom && sendEvent && sync;
    if (found) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(internAtom(display, "WM_DELETE_WINDOW", False));
        sendEvent(display, window, False, NoEventMask, &event);
        sync(display, False);
    }
    dlclose(xlib);
    return found;
}

bool quitQueued()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1)
        if (event.type == SDL_QUIT) return true;
    return false;
}

TEST(WindowClose, ARequestWhileTheWindowIsMadeIsKept)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    // A loaded X server now and then refuses a connection for a moment.
    ASSERT_TRUE(testdata::eventually([] { return startVideo(); }, testdata::kPatienceMs, 100)) << SDL_GetError();
    catchWindowCloseRequests();
    catchWindowCloseRequests();  // a second call keeps one watch
    takeCloseSignal();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWMInfo(&info), 1);
    ASSERT_TRUE(askToClose(info.info.x11.display, info.info.x11.wmwindow));
    ASSERT_NE(SDL_SetVideoMode(64, 48, 0, 0), nullptr) << SDL_GetError();
    const bool quit = quitQueued();
    EXPECT_TRUE(takeCloseSignal() || quit);
    EXPECT_FALSE(takeCloseSignal());

    // Once the window is there, a request still reaches SDL and is noted once.
    ASSERT_TRUE(askToClose(info.info.x11.display, info.info.x11.wmwindow));
    EXPECT_TRUE(quitQueued());
    EXPECT_TRUE(takeCloseSignal());
    EXPECT_FALSE(takeCloseSignal());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
