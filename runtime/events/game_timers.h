// Game timers: the running timers that CreateTimer starts on actors. Each
// is an stTimer on the game clock's timer list, so its callback runs on the
// main thread inside the event wait; at each expiry it fires its actor's
// Timer event and says when it is due next.
//
// A timer is known by its clock timer id, which is never reused: the actor
// keeps ids, not pointers, and every use looks the id up among the live
// timers first. A timer (or its actor) that is destroyed during its own
// Timer event is therefore found gone, and its callback answers 0.
#pragma once
#include "platform/timers.h"
#include "runtime/events/event_services.h"
#include <cstdint>

// The actors' side of a timer.
class GameTimerOwner {
public:
    virtual ~GameTimerOwner() = default;
    // The actor lives and is active (flag 0x800000): only then it fires and
    // counts down.
    virtual bool IsActive(uint32_t actorSerial) = 0;
    // Fires the actor's Timer event; the interval its table knows, 0 when it
    // knows none.
    virtual uint32_t OnTimer(uint32_t actorSerial, VekTimerID timer) = 0;
    // The timer ends: its table forgets it and the actor drops its id. The
    // timer is deleted afterwards.
    virtual void TimerEnded(uint32_t actorSerial, VekTimerID timer) = 0;
};
// The actors' side in use is eventServices().gameTimerOwner; while it is
// null, timers wait and fire nothing.

constexpr uint8_t kRandomTimer = 1;

struct stTimer {
    uint32_t actor = 0;  // the owner's serial
    VekTimerID timerId = 0;
    uint32_t maximum = 0;  // ms; the interval of a fixed timer
    uint32_t minimum = 0;  // ms; the lower end of a random one
    int32_t count = 0;     // expiries left; kTimerForever (-10) never ends
    uint8_t kind = 2;      // kRandomTimer or fixed
    uint64_t key = 0;      // the clock callback's parameter
};

// Starts a timer for an actor; its id, or 0 when the clock refused. The
// first delay is the maximum, or for a random timer a draw between minimum
// and maximum (the maximum when minimum exceeds it), and at least 1 ms; it
// is not held to the frame rate, the later ones are.
VekTimerID addGameTimer(uint32_t actorSerial, uint32_t maximum, int32_t count, uint8_t kind, uint32_t minimum);
// Stops and deletes a live timer; false when the id names none.
bool removeGameTimer(VekTimerID timer);
// The live timer of an id, or null.
const stTimer* findGameTimer(VekTimerID timer);
// Live timers (every one not yet removed).
uint32_t gameTimerCount();
