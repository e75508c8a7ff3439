// The player on a game file, on a private X server of its own, with its
// window found: what the black-box tests that drive it with xdotool and
// judge it by screenshots share.
#pragma once
#include "child_process.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tests/support/game_writer.h"
#include "tests/support/pack.h"

#include <functional>
#include <memory>
#include <string>

class PlayerSession {
public:
    // Writes the game as name into a scratch folder and starts the player on
    // it; the window class is classPrefix with a number of its own.
    PlayerSession(int width, int height, int depth, const std::string& classPrefix, const std::string& name,
                  const Bytes& game);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    bool ready() const { return found; }
    // Runs xdotool on the player's window (%1); false when it fails.
    bool xdotool(const std::string& commands) const;
    // Polls the screen for up to ten seconds until `accept` takes it (answers
    // ""); the description of the last screen seen when it never does.
    std::string waitForScreen(const std::function<std::string(const XvfbServer::Shot&)>& accept) const;
    // Closes the window as a window manager would; the player's result.
    ChildResult close();
    // Waits for the player to end by itself.
    ChildResult waitForEnd();
    // The folder the game file lies in.
    std::string folder() const { return dir.path(); }

    XvfbServer server;

private:
    int width, height;
    TempDir dir;
    std::string windowClass;
    std::unique_ptr<PlayerProcess> player;
    bool found = false;
};
