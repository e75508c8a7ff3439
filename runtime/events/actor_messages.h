// Deferred actor messages: work that must not happen where it is noticed
// (in an actor's destructor, in a visibility test, on the path worker
// thread) is posted here and applied on the main thread at the next frame
// tick.
//
// Actors are named by serial, never by pointer. A serial is never reused,
// so a message for an actor that is gone finds nothing, even when a new
// actor took its address in the meantime.
//
// Any thread may post. The queue and the pool of used records are guarded
// by the message mutex, which the drain holds throughout, hooks included;
// the mutex is re-entrant, so a hook may post, and what it posts is applied
// in the same drain. A hook that posts on every delivery never lets the
// drain end: that is the hook's fault, not the queue's.
#pragma once
#include "core/string.h"
#include "runtime/world/actor_message_codes.h"
#include <cstdint>

class Actor;
class Path;

// One message. The name string is allocated with the record and kept when
// the pool hands the record out again.
struct ActorMessage {
    uint32_t from = 0;  // sender's serial; 0: none
    uint32_t to = 0;    // target's serial
    uint32_t data = 0;
    int32_t code = 0;
    Path* path = nullptr;       // ACTOR_MSG_PATH_FOUND: the route, owned by the message
    vekString* name = nullptr;  // the target's name when the message was posted
    ActorMessage* next = nullptr;

    void Set(uint32_t fromSerial, uint32_t toSerial, uint32_t value, int32_t messageCode, const vekString& toName);
};

// What applying a message asks of the actors' side.
class ActorMessageSink {
public:
    virtual ~ActorMessageSink() = default;
    // The live actor of a serial, or null.
    virtual Actor* LiveActor(uint32_t serial) = 0;
    // Deletes the actor when it is to be destroyed out of vision (0x20).
    virtual void DeleteIfOutOfVisionFlagged(Actor* actor) = 0;
    // These two may name an actor that is already gone.
    virtual void ForgetCollisions(uint32_t serial) = 0;
    virtual void LeaveVision(uint32_t serial, const vekString& name) = 0;
    virtual void EnterVision(Actor* actor, const vekString& name) = 0;
    // The actor takes the path found for it; the sink owns the path after
    // either call.
    virtual void StartMove(Actor* actor, Path* path) = 0;
    virtual void DeletePath(Path* path) = 0;
    // from: the sender if it still lives.
    virtual void OnMessage(Actor* actor, Actor* from, uint32_t data, int32_t code) = 0;
};

// Queues a message for the actor of serial to; nothing for serial 0 (a
// path then stays the caller's: the answer is false).
bool postActorMessage(uint32_t to, const vekString& toName, uint32_t from, uint32_t data, int32_t code,
                      Path* path = nullptr);
// Applies the queued messages in order, and those that hooks post meanwhile.
// A path result applies only in game mode; else its path is deleted.
void processActorMessages(ActorMessageSink& sink);
// Frees the pool of used records (the memory purge).
void freeActorMessagePool();
// Records waiting in the pool for reuse.
int32_t actorMessagePoolCount();
