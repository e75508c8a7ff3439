#include "runtime/events/game_timers.h"
#include "core/containers.h"
#include "runtime/data/game_state.h"
#include "runtime/data/game_definition.h"
#include "runtime/events/event_services.h"
#include <cstdlib>

namespace {

// Every live timer, by its callback parameter and by its clock id.
GlMap<uint64_t, stTimer*, GlNumberHash<uint64_t>> byKey(64);
GlMap<VekTimerID, stTimer*, GlNumberHash<VekTimerID>> byId(64);
uint64_t lastKey = 0;

// The seeded generator's draws cut to 15 bits: the delay formula scales a
// draw by 32767.
int rand15()
{
    return std::rand() & 0x7FFF;
}

// Every delay is at least 1 ms: one of 0 (a timer of 0 ms, or a random draw
// of 0) would never come due on the clock (an interval of 0 never is) while
// its actor and table still hold the timer and keep its name taken.
uint32_t delayOf(const stTimer& t)
{
    uint32_t delay = t.maximum;
    if (t.kind == kRandomTimer && t.minimum <= t.maximum)
        delay = t.minimum + uint32_t(int64_t(rand15() / 32767.0 * double(t.maximum - t.minimum)));
    return delay > 0 ? delay : 1;
}

// The frame-rate floor of every delay after the first.
uint32_t delayFloor()
{
    return gameState.realFrameRate > 0 ? uint32_t(1000.0 / gameState.realFrameRate) : 1;
}

void forget(stTimer* t)
{
    byKey.Remove(t->key);
    byId.Remove(t->timerId);
    delete t;
}

stTimer* liveByKey(uint64_t key)
{
    stTimer* t = nullptr;
    byKey.FindValue(key, t);
    return t;
}

// Ends a live timer from inside its own callback.
Uint32 end(stTimer* t)
{
    const VekTimerID id = t->timerId;
    if (GameTimerOwner* owner = eventServices().gameTimerOwner) owner->TimerEnded(t->actor, id);
    removeGameTimer(id);
    return 0;
}

Uint32 callback(Uint32, void* param)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(param);
    stTimer* t = liveByKey(key);
    if (!t) return 0;
    const uint32_t floor = delayFloor();
    const uint32_t next = delayOf(*t);
    GameTimerOwner* owner = eventServices().gameTimerOwner;
    if (owner && owner->IsActive(t->actor)) {
        const uint32_t r = owner->OnTimer(t->actor, t->timerId);
        // The event may have ended the timer, or its actor.
        if (!(t = liveByKey(key))) return 0;
        if (t->count != kTimerForever) {
            if (t->count <= 1) return end(t);
            --t->count;
        }
        if (r == 0) return end(t);
    }
    return next > floor ? next : floor;
}

}  // namespace

VekTimerID addGameTimer(uint32_t actorSerial, uint32_t maximum, int32_t count, uint8_t kind, uint32_t minimum)
{
    stTimer* t = new stTimer;
    t->actor = actorSerial;
    t->maximum = maximum;
    t->minimum = minimum;
    t->count = count;
    t->kind = kind;
    t->key = ++lastKey;
    t->timerId = vekAddTimer(delayOf(*t), callback, reinterpret_cast<void*>(uintptr_t(t->key)));
    if (t->timerId == 0) {
        delete t;
        return 0;
    }
    byKey.Add(t->key, t);
    byId.Add(t->timerId, t);
    return t->timerId;
}

bool removeGameTimer(VekTimerID timer)
{
    stTimer* t = nullptr;
    if (!byId.FindValue(timer, t)) return false;
    vekRemoveTimer(timer);
    forget(t);
    return true;
}

const stTimer* findGameTimer(VekTimerID timer)
{
    stTimer* t = nullptr;
    byId.FindValue(timer, t);
    return t;
}

uint32_t gameTimerCount()
{
    return byId.Count();
}
