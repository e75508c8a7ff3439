// The timer list: singly linked, newest first, no lock (main thread only).
#include "platform/timers.h"
#include "platform/clock.h"

namespace {

struct Timer {
    VekTimerID id;
    Uint32 interval;
    VekTimerCallback callback;
    void* param;
    Uint32 lastFiring;
    Timer* next;
};

Timer* head = nullptr;
bool listChanged = false;
VekTimerID lastId = 0;

// The node of id and the one before it, or null when it is not linked.
Timer* findLinked(VekTimerID id, Timer*& before)
{
    before = nullptr;
    for (Timer* t = head; t; before = t, t = t->next)
        if (t->id == id) return t;
    return nullptr;
}

void unlink(Timer* t, Timer* before)
{
    (before ? before->next : head) = t->next;
    delete t;
}

VekTimerID freshId()
{
    Timer* before;
    do {
        if (++lastId == 0) lastId = 1;
    } while (findLinked(lastId, before));
    return lastId;
}

// Elapsed time is taken modulo 2^32, so a due test survives the clock
// wrapping.
bool isDue(const Timer* t, Uint32 now)
{
    return t->interval != 0 && Uint32(now - t->lastFiring) >= t->interval;
}

}  // namespace

VekTimerID vekAddTimer(Uint32 interval, VekTimerCallback callback, void* param)
{
    head = new Timer{freshId(), interval, callback, param, vekGetTicks(), head};
    listChanged = true;
    return head->id;
}

bool vekRemoveTimer(VekTimerID id)
{
    Timer* before;
    Timer* t = findLinked(id, before);
    if (!t) return false;
    unlink(t, before);
    listChanged = true;
    return true;
}

bool vekRunDueTimers()
{
    const Uint32 now = vekGetTicks();
    bool ran = false;
    Timer* before = nullptr;
    Timer* t = head;
    while (t) {
        if (!isDue(t, now)) {
            before = t;
            t = t->next;
            continue;
        }
        t->lastFiring = now;
        listChanged = false;
        const VekTimerID id = t->id;
        const Uint32 next = t->callback(t->interval, t->param);
        ran = true;
        const bool changed = listChanged;
        // After a change the node may be gone, its memory reused: it is
        // found again by its id.
        if (changed && !(t = findLinked(id, before))) break;
        if (next == 0) {
            unlink(t, before);
            if (changed) break;
            t = before ? before->next : head;
            continue;
        }
        t->interval = next;
        if (changed) break;
        before = t;
        t = t->next;
    }
    return ran;
}
