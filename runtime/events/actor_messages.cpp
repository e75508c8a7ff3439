/*
 * Keeps a linked queue of pending messages and a pool of used records, and hands each message to
 * the sink in posting order. A post takes a record from the pool, or allocates one, and links it
 * at the tail; the drain unlinks from the head, applies the message and gives the record back to
 * the pool. The exported functions take the message mutex before they touch either.
 */
#include "runtime/events/actor_messages.h"
#include "core/containers.h"
#include "core/globals.h"
#include "runtime/data/game_state.h"

namespace {

// Both guarded by the message mutex.
struct Queue {
    ActorMessage* head = nullptr;
    ActorMessage* tail = nullptr;
};
Queue queue;
// Never destroyed: a thread may still post while the process exits.
GlDynArray<ActorMessage*>& pool = *new GlDynArray<ActorMessage*>;

ActorMessage* takeRecord()
{
    if (pool.Count() == 0) return new ActorMessage;
    ActorMessage* m = pool.At(pool.Count() - 1);
    pool.Remove(pool.Count() - 1);
    return m;
}

void apply(const ActorMessage& m, ActorMessageSink& sink)
{
    if (m.code == ACTOR_MSG_PATH_FOUND) {
        // Outside game mode the lookup is skipped, so the route goes the same way as one whose
        // actor is gone.
        Actor* target = inGameMode() ? sink.LiveActor(m.to) : nullptr;
        if (target)
            sink.StartMove(target, m.path);
        else
            sink.DeletePath(m.path);
        return;
    }
    // The codes below count only when data repeats the code, as TableActions::postMessage sends
    // them; with other data the message goes on to OnMessage.
    if (m.data == uint32_t(m.code)) {
        switch (m.code) {
        case ACTOR_MSG_DELETE_OUT_OF_VISION:
            if (Actor* target = sink.LiveActor(m.to)) sink.DeleteIfOutOfVisionFlagged(target);
            return;
        case ACTOR_MSG_FORGET: sink.ForgetCollisions(m.to); return;
        case ACTOR_MSG_ENTER_VISION:
            if (Actor* target = sink.LiveActor(m.to)) sink.EnterVision(target, *m.name);
            return;
        case ACTOR_MSG_LEAVE_VISION: sink.LeaveVision(m.to, *m.name); return;
        default: break;
        }
    }
    if (Actor* target = sink.LiveActor(m.to)) sink.OnMessage(target, sink.LiveActor(m.from), m.data, m.code);
}

}  // namespace

void ActorMessage::Set(uint32_t fromSerial, uint32_t toSerial, uint32_t value, int32_t messageCode,
                       const vekString& toName)
{
    from = fromSerial;
    to = toSerial;
    data = value;
    code = messageCode;
    if (name)
        *name = toName;
    else
        name = new vekString(toName);
}

bool postActorMessage(uint32_t to, const vekString& toName, uint32_t from, uint32_t data, int32_t code, Path* path)
{
    if (to == 0) return false;
    MuteEx lock(actorMessageMutex());
    ActorMessage* m = takeRecord();
    m->Set(from, to, data, code, toName);
    m->path = path;
    // A pooled record still carries the link of its last use.
    m->next = nullptr;
    (queue.tail ? queue.tail->next : queue.head) = m;
    queue.tail = m;
    return true;
}

void processActorMessages(ActorMessageSink& sink)
{
    MuteEx lock(actorMessageMutex());
    while (ActorMessage* m = queue.head) {
        // The record is unlinked before it is applied, so a hook that posts finds head and tail
        // consistent. It enters the pool only after the hook, so that post cannot be given the
        // record still being read.
        queue.head = m->next;
        if (!queue.head) queue.tail = nullptr;
        apply(*m, sink);
        m->path = nullptr;
        pool.PushBack(m);
    }
}

void freeActorMessagePool()
{
    MuteEx lock(actorMessageMutex());
    for (int32_t i = 0; i < pool.Count(); ++i) {
        // Queued records are not in the pool and stay untouched.
        delete pool.At(i)->name;
        delete pool.At(i);
    }
    pool.Clear();
}

int32_t actorMessagePoolCount()
{
    MuteEx lock(actorMessageMutex());
    return pool.Count();
}
