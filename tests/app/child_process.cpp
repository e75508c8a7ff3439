/*
 * Runs the player as a child process with a chosen environment, limits and folder, and gathers its
 * output and the way it ended. The constructor forks with both output streams piped back, and the
 * waiting methods empty those pipes through drain into one result that keeps growing. They share
 * pid, which is positive while there is a child to signal or reap and -1 once it is reaped; later
 * calls then just return what was collected.
 */
#include "child_process.h"

#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

extern char** environ;

std::string playerPath()
{
    const std::string self = executablePath();
    // From /b/tests/run this gives /b/tests/../vekora, which is /b/vekora.
    return self.substr(0, self.rfind('/')) + "/../vekora";
}

PlayerProcess::PlayerProcess(const Environment& environment, const std::vector<std::string>& arguments,
                             const StartOptions& options)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited entries the caller names are dropped, whether replaced or removed, so no name
        // appears twice.
        if (environment.count(entry.substr(0, entry.find('=')))) continue;
        env.push_back(entry);
    }
    for (const auto& [name, value] : environment)
        if (!value.empty()) env.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers lead into env's strings, so env must not change from here on.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = playerPath();
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        for (const auto& [resource, bytes] : {std::pair<int, size_t>{RLIMIT_DATA, options.memoryLimit},
                                              std::pair<int, size_t>{RLIMIT_AS, options.addressSpaceLimit}}) {
            // Soft and hard limit are equal, so an unprivileged player cannot raise its own.
            const rlimit limit{bytes, bytes};
            if (bytes && setrlimit(resource, &limit) != 0) _exit(126);
        }
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the test program.
        _exit(127);
    }
    // While the parent held these write ends, the pipes would never report their end.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
}

PlayerProcess::~PlayerProcess()
{
    // Must precede the closes, because kill still drains both pipes.
    if (pid > 0) kill();
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
}

void PlayerProcess::drain(int timeoutMs)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
}

ChildResult PlayerProcess::waitFor(int milliseconds)
{
    // Wall-clock time: once the child has closed its pipes, drain returns at
    // once, so the rounds of this loop say nothing about time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (pid > 0) {
        // Reading while waiting keeps a talkative child from blocking on a full pipe.
        drain(10);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            result.exited = true;
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
            // Output can outlast the child; ten rounds fetch at most 40960 bytes per stream.
            for (int i = 0; i < 10; ++i) drain(10);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        usleep(1000);
    }
    return result;
}

void PlayerProcess::sendSignal(int signal)
{
    // Without the guard, a pid of -1 would signal every process the user may signal.
    if (pid > 0) ::kill(pid, signal);
}

bool PlayerProcess::waitUntilCatching(int signal, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    while (pid > 0) {
        // "SigCgt:" lists the caught signals as a hexadecimal mask.
        std::FILE* file = std::fopen(statusFile.c_str(), "r");
        unsigned long long caught = 0;
        char line[256];
        while (file && std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "SigCgt: %llx", &caught) == 1) break;
        if (file) std::fclose(file);
        // Signal n is bit n - 1: SIGTERM, 15, tests mask 0x4000.
        if (caught & (1ull << (signal - 1))) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        drain(1);
    }
    return false;
}

ChildResult PlayerProcess::kill()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        // The status is dropped, so exited stays false for a killed player.
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        for (int i = 0; i < 10; ++i) drain(10);
    }
    return result;
}
