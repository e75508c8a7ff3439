/*
 * Runs the player on a game file under a private X server and judges it from outside, by its
 * pixels, its files and the way it ends. The constructor writes the game, starts the player and
 * polls until xdotool can focus the window, which is found by a class name unique to the session.
 * Key presses go through that same search, while the waiting methods poll screenshots, a file or
 * the process until a deadline. The player pointer stays null when the server or the game file
 * fails, so ready() has to be checked before waitForExit() or close(), which dereference it.
 */
#include "player_session.h"
#include "x_window.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using testdata::Colour;

bool canRunUnderX()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0 &&
           std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

bool looksLike(const XvfbServer::Shot& shot, int x, int y, Colour c)
{
    const uint32_t p = shot.Pixel(x, y);
    // Comparing with the mask's lower bits works for any channel position and width: mask 0xF800
    // gives 0x7800, so 0x8000 counts as high and 0x7800 does not.
    auto high = [&](uint32_t mask) { return (p & mask) > (mask & (mask >> 1)); };  // the channel's top bit
    return high(shot.redMask) == (c.r > 127) && high(shot.greenMask) == (c.g > 127) &&
           high(shot.blueMask) == (c.b > 127);
}

std::string differences(const XvfbServer::Shot& shot, int width, int height, const std::vector<Box>& boxes)
{
    int wrong = 0;
    std::string first;
    int lit = 0, minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Colour want = testdata::black;
            // No break here: a later box overwrites an earlier one. At width 160, a box with x -70
            // starts at screen column 10.
            for (const Box& b : boxes)
                if (x >= width / 2 + b.x && x < width / 2 + b.x + b.width && y >= height / 2 + b.y &&
                    y < height / 2 + b.y + b.height)
                    want = b.colour;
            // The short circuit raises the count for mismatches alone, so the text keeps the first
            // one in row order.
            if (!looksLike(shot, x, y, want) && wrong++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(shot.Pixel(x, y));
            if (!looksLike(shot, x, y, testdata::black)) {
                ++lit;
                minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
        }
    if (!wrong) return "";
    // With nothing lit the bounds keep their start values, so a 160 x 120 screen reports "0 lit in
    // 160,120..-1,-1".
    return std::to_string(wrong) + " pixels differ, first " + first + "; " + std::to_string(lit) + " lit in " +
           std::to_string(minX) + "," + std::to_string(minY) + ".." + std::to_string(maxX) + "," + std::to_string(maxY);
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

PlayerSession::PlayerSession(const Bytes& game, int width, int height, const Environment& extra, int depth,
                             const std::string& folder)
    : server(width, height, depth), width(width), height(height), gameFolder(folder.empty() ? dir.path() : folder)
{
    static int count = 0;
    // The process id separates test programs running at once, the counter the sessions within one.
    windowClass = "vekora-session-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (!server.Running()) return;
    const std::string path = gameFolder + "/game.dat";
    if (!testdata::writeFile(path, game)) return;
    // A sanitized player that ends lists the leak suppressions it used.
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    Environment environment{{"DISPLAY", server.Display()},
                            {"SDL_VIDEODRIVER", "x11"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"SDL_VIDEO_X11_WMCLASS", windowClass},
                            {"LSAN_OPTIONS", std::string(leakOptions ? leakOptions : "") + ":print_suppressions=0"}};
    // Applied last, so a caller's variable replaces a default of the same name.
    for (const auto& [name, value] : extra) environment[name] = value;
    player = std::make_unique<PlayerProcess>(environment, std::vector<std::string>{path});
    // The window may exist a while before it can take the focus (a slow,
    // sanitized or loaded player): try again until it takes it.
    found = testdata::eventually([&] { return xdotool("windowfocus --sync %1"); }, kPatienceMs, 250);
}

PlayerSession::~PlayerSession()
{
    // The body runs before the members are destroyed, so the player is stopped while its server
    // and folder still exist.
    if (player && !player->waitFor(0).exited) player->kill();
}

bool PlayerSession::xdotool(const std::string& commands) const
{
    // The search waits for a matching window, and the timeout bounds that wait. The commands stay
    // unquoted so that the shell splits them into arguments.
    const std::string command = "DISPLAY=" + server.Display() + " timeout 20 xdotool search --sync --class '" +
                                windowClass + "' " + commands + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool PlayerSession::press(const std::string& keys) const
{
    return xdotool("windowfocus --sync %1 key --clearmodifiers " + keys);
}

void PlayerSession::pressToEnd(const std::string& keys) const
{
    (void)press(keys);
}

std::string PlayerSession::waitForScreen(const std::function<std::string(const XvfbServer::Shot&)>& accept,
                                         int seconds) const
{
    std::string why = "no screenshot";
    bool ended = false;
    testdata::eventually(
        [&] {
            XvfbServer::Shot shot;
            // A failed or too small screenshot leaves the previous reason in place.
            if (server.Screenshot(&shot) && shot.width >= width && shot.height >= height) why = accept(shot);
            if (why.empty() || !player) return why.empty();
            // A player that has ended will show nothing more: say how it ended.
            const ChildResult result = player->waitFor(0);
            if (!result.exited) return false;
            why += "; the player ended: exit " + std::to_string(result.exitCode) + ", signal " +
                   std::to_string(result.signal) + "\n" + result.err;
            ended = true;
            // True only stops the polling; the reason is not empty, so the caller still sees a
            // failure.
            return true;
        },
        seconds * 1000, 20);
    if (!why.empty() && !ended) why += "; the player still runs";
    return why;
}

std::string PlayerSession::waitForFile(const std::string& name, const std::string& text, int seconds) const
{
    std::string held;
    testdata::eventually(
        [&] {
            held = readTextFile(gameFolder + "/" + name);
            // A half-written file is shorter than the text and compares unequal, so polling goes
            // on.
            return !held.empty() && held.compare(0, text.size(), text) == 0;
        },
        seconds * 1000, 20);
    return held;
}

ChildResult PlayerSession::close()
{
    // The close request goes through DISPLAY: the private server's, only
    // for this call, so that later tests still find the outer one.
    const char* outer = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = outer ? outer : "";
    setenv("DISPLAY", server.Display().c_str(), 1);
    const bool asked = askWindowToClose(windowClass);
    if (outer)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (!asked) return player->kill();
    return player->waitFor(kPatienceMs);
}

ChildResult playHeadless(const std::string& gamePath)
{
    PlayerProcess player(Environment{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, {gamePath});
    ChildResult result = player.waitFor(kPatienceMs);
    if (!result.exited) result = player.kill();
    return result;
}
