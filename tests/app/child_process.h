// Runs the player as a child process and collects what it reports.
#pragma once
#include "tests/support/eventually.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

using Environment = std::map<std::string, std::string>;

// Waits for a state of the player (its window, a screen, a file, its end)
// give up only when the patience is spent.
using testdata::kPatienceMs;

struct ChildResult {
    bool exited = false;  // ended by itself (not still running at the deadline)
    int exitCode = -1;    // when it exited normally
    int signal = 0;       // when a signal ended it
    std::string out, err;
};

// How the player starts besides its environment and arguments; each limit
// applies when it is not 0.
struct StartOptions {
    size_t memoryLimit = 0;        // bytes of data memory: what it commits, not what it only reserves
    size_t addressSpaceLimit = 0;  // bytes of address space, reserved or committed
    std::string directory;         // its current directory, when not empty
};

class PlayerProcess {
public:
    // Starts the player beside the test program with these environment
    // variables changed (an empty value removes the variable), these
    // arguments and these options.
    explicit PlayerProcess(const Environment& environment, const std::vector<std::string>& arguments = {},
                           const StartOptions& options = {});
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;
    ~PlayerProcess();

    // Waits up to `milliseconds` for the player to end by itself; when it
    // does not, it stays running.
    ChildResult waitFor(int milliseconds);
    void sendSignal(int signal);
    // Waits up to `milliseconds` until the player has its own handler for
    // `signal` (a slow start, under load or the sanitizers, may still be in
    // the loader); false when it ends or never installs one.
    bool waitUntilCatching(int signal, int milliseconds);
    // Kills the player and reaps it.
    ChildResult kill();

private:
    void drain(int timeoutMs);
    int pid = -1;
    int outFd = -1, errFd = -1;
    ChildResult result;
};

// The player's path: ../vekora from the test program's folder.
std::string playerPath();
