#include "platform/system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int> lastShowWindowRequest{0};
std::atomic<int> executableIconRequests{0};
std::atomic<int> prioritySystemCalls{0};

namespace {

thread_local ThreadPriority currentPriority = THREAD_PRIORITY_NORMAL;

// What the system did with this thread's nice value: the value it has (read
// at the first request) and the last value it refused to give, which it is
// not asked for again until the thread's value changes.
struct NiceState {
    bool known = false;
    id_t thread = 0;
    int applied = 0;
    int refused = INT_MAX;
};
thread_local NiceState niceState;

volatile std::sig_atomic_t closeSignalled = 0;
std::atomic<void (*)()> closeRequestHook{nullptr};

void raiseCloseFlag()
{
    closeSignalled = 1;
    if (void (*hook)() = closeRequestHook.load(std::memory_order_relaxed)) hook();
}

void noteCloseSignal(int)
{
    raiseCloseFlag();
}

int niceValueFor(ThreadPriority priority)
{
    switch (priority) {
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_TIME_CRITICAL: return -15;
    case THREAD_PRIORITY_NORMAL: break;
    }
    return 0;
}

}  // namespace

void setThreadPriority(ThreadPriority priority)
{
    currentPriority = priority;
    NiceState& nice = niceState;
    if (!nice.known) {
        // On Linux the nice value of a thread id is that thread's own.
        nice.thread = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int present = getpriority(PRIO_PROCESS, nice.thread);
        nice.applied = present == -1 && errno ? 0 : present;
        nice.known = true;
        prioritySystemCalls += 2;
    }
    const int wanted = niceValueFor(priority);
    if (wanted == nice.applied || wanted == nice.refused) return;
    // Raising the priority needs a privilege the player may not have; then
    // the thread keeps the value it has.
    ++prioritySystemCalls;
    if (setpriority(PRIO_PROCESS, nice.thread, wanted) == 0) {
        nice.applied = wanted;
        nice.refused = INT_MAX;
    } else {
        nice.refused = wanted;
    }
}

ThreadPriority threadPriority()
{
    return currentPriority;
}

std::string executablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return std::string();
    return std::string(path, static_cast<size_t>(length));
}

std::string currentDirectory()
{
    std::string buffer(256, '\0');
    while (!getcwd(&buffer[0], buffer.size())) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

void showWindow(ShowWindowState state)
{
    lastShowWindowRequest = state;
}

void setWindowIconFromExecutable()
{
    ++executableIconRequests;
}

void catchCloseSignals()
{
    struct sigaction action = {};
    action.sa_handler = noteCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void noteCloseRequest()
{
    raiseCloseFlag();
}

void setCloseRequestHook(void (*hook)())
{
    static_assert(std::atomic<void (*)()>::is_always_lock_free, "the signal handler reads the hook");
    closeRequestHook.store(hook);
}

bool takeCloseSignal()
{
    if (!closeSignalled) return false;
    closeSignalled = 0;
    return true;
}

bool closeRequestPending()
{
    return closeSignalled != 0;
}
