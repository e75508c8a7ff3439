// Thread priorities: the system is asked only when the thread's value is to
// change, and it does change then.
#include "platform/system.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

int ownNiceValue()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

}  // namespace

TEST(ThreadPriority, ChangesWhenItMustAndCostsNothingWhenItIsRight)
{
    // A thread of its own: lowering the priority is for good without a
    // privilege, and the test's thread keeps its own.
    std::thread([] {
        const int start = ownNiceValue();
        setThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
        if (start <= 5) {
            EXPECT_EQ(ownNiceValue(), 5);
        }
        EXPECT_EQ(threadPriority(), THREAD_PRIORITY_BELOW_NORMAL);

        int calls = prioritySystemCalls;
        for (int i = 0; i < 100; ++i) setThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
        EXPECT_EQ(prioritySystemCalls - calls, 0);

        // Back and forth, as every action does: the system is asked once
        // for each value, and not again once it refused a value.
        setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
        const bool raised = ownNiceValue() == -15;
        setThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
        if (raised) {
            EXPECT_EQ(ownNiceValue(), 5);
        }
        calls = prioritySystemCalls;
        for (int i = 0; i < 100; ++i) {
            setThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
            setThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
        }
        EXPECT_EQ(prioritySystemCalls - calls, raised ? 200 : 0);
        EXPECT_EQ(threadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    }).join();
}
