/*
 * Runs a player process on a private X server and drives its window, found by a class unique to
 * the session, with xdotool. The constructor does the whole start-up, and found stays false when
 * the server or the window fails, so ready() comes before any other call. After that, commands,
 * screenshots and the closing request go to the same server, and close() or waitForEnd() collects
 * the player's result.
 */
#include "x_session.h"
#include "x_window.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {
int sessions = 0;
}

// The second session of process 4711 with the prefix "p" gets the class "p-4711-2".
PlayerSession::PlayerSession(int w, int h, int depth, const std::string& classPrefix, const std::string& name,
                             const Bytes& game)
    : server(w, h, depth), width(w), height(h),
      windowClass(classPrefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++sessions))
{
    if (!server.Running()) return;
    const std::string path = dir.write(name, game);
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    player = std::make_unique<PlayerProcess>(
        Environment{{"DISPLAY", server.Display()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"SDL_VIDEO_X11_WMCLASS", windowClass},
                    {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}},
        std::vector<std::string>{path});
    // The window may exist a moment before it can take the focus (a slow,
    // sanitized or loaded player): try again for a while.
    for (int tries = 0; !found && tries < 20; ++tries) {
        found = xdotool("windowfocus --sync %1");
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

PlayerSession::~PlayerSession()
{
    if (player && !player->waitFor(0).exited) player->kill();
}

bool PlayerSession::xdotool(const std::string& commands) const
{
    // search --sync blocks until a window matches, so timeout ends it after 20 seconds with a
    // nonzero status, which reads as false.
    const std::string command = "DISPLAY=" + server.Display() + " timeout 20 xdotool search --sync --class '" +
                                windowClass + "' " + commands + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string PlayerSession::waitForScreen(const std::function<std::string(const XvfbServer::Shot&)>& accept) const
{
    std::string why = "no screenshot";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        XvfbServer::Shot shot;
        // A shot smaller than the session's screen is not judged and leaves the last description
        // in place.
        if (server.Screenshot(&shot) && shot.width >= width && shot.height >= height) {
            why = accept(shot);
            if (why.empty()) return why;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return why;
}

ChildResult PlayerSession::close()
{
    const std::string display = server.Display();
    // askWindowToClose opens the display that this process's own environment names; the setting
    // stays after the call.
    setenv("DISPLAY", display.c_str(), 1);
    if (!askWindowToClose(windowClass)) return player->kill();
    return player->waitFor(10000);
}

ChildResult PlayerSession::waitForEnd()
{
    return player->waitFor(10000);
}
