// What actors ask of the parts that live beside them: the event tables of
// their names with the actions they run, the deferred actor messages, and
// the paths that move them. Each call stands for one step; the part that
// owns it fills it in by installing its own object in worldServices(), and
// until then the step does nothing (no table has actions, no path exists).
#pragma once
#include "core/string.h"
#include "runtime/world/actor_message_codes.h"
#include "runtime/world/actor_events.h"
#include "runtime/world/world_services.h"
#include <cstdint>

class Actor;
class Action;  // the event table of an actor name
class Path;    // a path of the game data, or the path of a MoveTo

class ActorActions {
public:
    virtual ~ActorActions() = default;

    // The table's reference count; release deletes it at 0.
    virtual void retain(Action*) {}
    virtual void release(Action*) {}
    // Runs the table's actions of the event (serial: the event's serial);
    // answers what fireEvent answers. A Timer event comes with serial 0
    // when the actor's mask has no Timer bit: the table then only tells the
    // interval it keeps.
    virtual uint32_t run(Actor&, ActorEvent, uint32_t, const ActorEventArgs&) { return 0; }
    virtual bool hasCollisionEvents(Action*) { return false; }
    virtual bool hasOutOfVisionEvents(Action*) { return false; }
    virtual bool hasMoveFinishEvents(Action*) { return false; }
    // The table stops its actors while they are out of the view.
    virtual bool stopsOutOfVision(Action*) { return false; }
    // After an actor of the game data is read: the table of its name is
    // given to it, with old records converted for old versions.
    virtual void prepareActor(Actor&, uint32_t) {}
    // The queued wait-for-frame actions that match the actor's frame.
    virtual void runWaitForFrameActions(Actor&) {}
    // The actor is going: its queued actions and timers are forgotten.
    virtual void forgetActor(Actor&) {}

    // Posts a deferred message about the actor (from = to = the actor).
    // Until the messages are built the vision messages apply at once.
    virtual void postMessage(Actor& actor, int32_t code);
};

class ActorPaths {
public:
    virtual ~ActorPaths() = default;
    // The loaded path of that name, loading it from the game data.
    virtual Path* get(const vekString&) { return nullptr; }
    // The largest key frame (the position at which the path wraps).
    virtual int32_t frameCount(Path*) { return 0; }
    // The path's point at a frame position, which may lie between frames.
    virtual int32_t x(Path*, double) { return 0; }
    virtual int32_t y(Path*, double) { return 0; }
    virtual double angle(Path*, int32_t) { return 0; }
    // Deletes the path of a MoveTo.
    virtual void destroyMovePath(Path*) {}
    // Every loaded path goes.
    virtual void deleteAll() {}
};
