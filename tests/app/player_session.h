// The player on a game file of the test writer, on a private X server of
// its own, as a user meets it: its window found and driven by xdotool, its
// screen read back, its ending judged from outside.
#pragma once
#include "child_process.h"

#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/game_builder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Whether Xvfb and xdotool are there (build.sh installs them).
bool canRunUnderX();

// Whether the pixel has the colour's channels on or off, by their top bits.
bool looksLike(const XvfbServer::Shot& shot, int x, int y, testdata::Colour c);

// A rectangle on the screen, in world coordinates: the view is centred on
// the world's origin.
struct Box {
    int x, y, width, height;
    testdata::Colour colour;
};

// "" when the screen's top-left width x height pixels show exactly these
// boxes (later ones above) on black; else how many differ and where the
// lit pixels lie, to tell a misplaced box from a missing one.
std::string differences(const XvfbServer::Shot& shot, int width, int height, const std::vector<Box>& boxes);

class PlayerSession {
public:
    // Writes the game into a folder of its own, or into `folder` when one
    // is named (so that runs one after another share it), and starts the
    // player on it under X (a screen of that depth) with these environment
    // variables besides the drivers.
    PlayerSession(const Bytes& game, int width, int height, const Environment& extra = {}, int depth = 24,
                  const std::string& folder = "");
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // The server runs and the player's window is there and focused.
    bool ready() const { return found; }
    // The folder of the game file, where its scripts write.
    const std::string& folder() const { return gameFolder; }

    // Runs xdotool on the player's window (%1); false when it fails.
    bool xdotool(const std::string& commands) const;
    // Presses keys (xdotool's names) in the focused window.
    bool press(const std::string& keys) const;
    // Presses keys that end the game: its window may be gone before
    // xdotool is done with it, so xdotool's status says nothing and is not
    // returned; the player's exit tells whether the keys arrived.
    void pressToEnd(const std::string& keys) const;

    // Polls the screen until `accept` takes it (returns ""); else what
    // `accept` said of the last screen.
    std::string waitForScreen(const std::function<std::string(const XvfbServer::Shot&)>& accept,
                              int seconds = kPatienceMs / 1000) const;
    // Polls until the file in the game's folder is not empty and begins
    // with `text` (or the time is up); what it holds then.
    std::string waitForFile(const std::string& name, const std::string& text, int seconds = kPatienceMs / 1000) const;

    // Waits for the player to end by itself.
    ChildResult waitForExit(int milliseconds) { return player->waitFor(milliseconds); }
    // Closes the window as a window manager would; the player's result.
    ChildResult close();

    XvfbServer server;

private:
    int width, height;
    TempDir dir;
    std::string gameFolder, windowClass;
    std::unique_ptr<PlayerProcess> player;
    bool found = false;
};

std::string readTextFile(const std::string& path);

// Runs the player headless (SDL's dummy drivers) on the game file until it
// ends by itself, or kills it when the patience is spent.
ChildResult playHeadless(const std::string& gamePath);
