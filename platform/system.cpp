#include "platform/system.h"

#include <limits.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int> lastShowWindowRequest{0};
std::atomic<int> executableIconRequests{0};

namespace {

thread_local ThreadPriority currentPriority = THREAD_PRIORITY_NORMAL;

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
    // On Linux the nice value of a thread id is that thread's own. Raising
    // the priority needs a privilege the player may not have; then it stays.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, niceValueFor(priority));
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

void showWindow(ShowWindowState state)
{
    lastShowWindowRequest = state;
}

void setWindowIconFromExecutable()
{
    ++executableIconRequests;
}
