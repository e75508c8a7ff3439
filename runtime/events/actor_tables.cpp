/*
 * Connects actors to their event tables, deferred messages, timers and paths through small adapter
 * objects that installActorTables puts into the world and event services. An event enters through
 * TableActions::run and goes to the matching Action function; a deferred message enters through
 * ActorSink; a timer tick enters through ActorTimers and becomes a Timer event. State that belongs
 * to one actor sits in a map keyed by serial, created at first need and erased by forgetActor. A
 * separate count of non-empty wait queues must be kept in step with that map.
 */
#include "runtime/events/actor_tables.h"
#include "pathfind/path_requests.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/world/contacts.h"
#include "runtime/world/actor.h"
#include "runtime/events/actor_messages.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/events/game_timers.h"
#include "runtime/data/path.h"
#include "runtime/world/path_route.h"
#include "runtime/data/path_store.h"
#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// What the tables keep for one actor.
struct ActorSide {
    // Holds pointers only: the code here drops records from the queue but does not delete them.
    std::vector<stAction*> waitQueue;
    // Records queued by one event, by the event's serial: the first that
    // fires cancels the others.
    std::map<uint32_t, std::vector<stAction*>> waitGroups;
    // The record queued last and its event's serial. A following record with the same serial opens
    // a wait group with this one.
    stAction* lastWait = nullptr;
    uint32_t lastWaitSerial = 0;
    // Ids of the timers started by addActorTimer. An id leaves when its timer ends or is removed,
    // and forgetActor stops those still listed.
    std::vector<VekTimerID> timers;
    stActivationSenders senders;
};

// A pointer to a side stays good while other sides are added, because unordered_map does not move
// its elements; it ends with the erase in forgetActor.
std::unordered_map<uint32_t, ActorSide>& sides()
{
    static std::unordered_map<uint32_t, ActorSide> bySerial;
    return bySerial;
}

// How many sides have a wait queue that is not empty: while none has, the
// frame update looks no actor's side up for its wait actions.
size_t waitingQueues = 0;

// Looks without creating, unlike sides()[serial], so a query leaves no empty side behind.
ActorSide* findSide(uint32_t serial)
{
    auto found = sides().find(serial);
    return found == sides().end() ? nullptr : &found->second;
}

GlMap<vekString, stTimerRecord, GlStringHash>& timerDefinitions()
{
    static GlMap<vekString, stTimerRecord, GlStringHash> definitions{16};
    return definitions;
}

// The event's actions in the actor's table, each event by its own rule.
uint32_t runTableEvent(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args)
{
    Action* t = actor.Table();
    Actor* a = &actor;
    // Timer and MouseButtonDown pass on the answer of the table; the other events answer 0.
    switch (event) {
    case ActorEvent::Collision: Action::OnCollision(t, a, args.other, serial); return 0;
    case ActorEvent::CollisionFinish: Action::OnCollisionFinish(t, a, args.other, serial); return 0;
    case ActorEvent::ActivationEvent: {
        Actor* sender = args.other;
        // The side is created by the first activation event if need be. The senders heard so far
        // stay in it between events, while the expected ones are taken from the actor each time.
        stActivationSenders& senders = sides()[actor.Serial()].senders;
        senders.expected = actor.expectedSenders;
        // A missing sender, or a pointer that is an actor code, has no clone name to read, so null
        // is passed instead.
        Action::OnActivationEvent(t, a, vekString(sender && !isActorCode(sender) ? sender->CloneName() : nullptr),
                                  senders, serial);
        return 0;
    }
    case ActorEvent::Timer:
        return Action::OnTimer(t, a, VekTimerID(args.code), (actor.eventMask & EVENTTIMER) != 0, serial);
    case ActorEvent::KeyDown:
        Action::OnKeyDown(t, a, uint32_t(args.code), args.repeat, serial, gameKeyboard());
        return 0;
    case ActorEvent::KeyUp: Action::OnKeyUp(t, a, uint32_t(args.code), serial); return 0;
    case ActorEvent::MouseButtonDown: return Action::OnMouseButtonDown(t, a, uint8_t(args.code), serial);
    case ActorEvent::MouseButtonUp: Action::OnMouseButtonUp(t, a, uint8_t(args.code), serial); return 0;
    case ActorEvent::Animation: Action::OnAnimation(t, a, serial); return 0;
    case ActorEvent::AnimationFinish: Action::OnAnimationFinish(t, a, actor.AnimationName(), serial); return 0;
    case ActorEvent::PathFinish:
        // The x path goes before the y path; an actor with neither runs nothing.
        if (Path* path = actor.xPath ? actor.xPath : actor.yPath) Action::OnPathFinish(t, a, path->GetName(), serial);
        return 0;
    case ActorEvent::MouseEnter: Action::OnMouseEnter(t, a, serial); return 0;
    case ActorEvent::MouseLeave: Action::OnMouseLeave(t, a, serial); return 0;
    case ActorEvent::MoveFinish: Action::OnMoveFinish(t, a, serial); return 0;
    case ActorEvent::OutOfVision: Action::OnOutOfVision(t, a, serial); return 0;
    case ActorEvent::Create: {
        // The scope spans the OnCreate call. builtin::CreateActor asks
        // Action::CreateEventRunning() before it makes an actor of the event actor's own name.
        Action::CreateEventScope scope;
        Action::OnCreate(t, a, serial);
        return 0;
    }
    case ActorEvent::Destroy: Action::OnDestroyActor(t, a, serial); return 0;
    }
    return 0;
}

class TableActions : public ActorActions {
public:
    void retain(Action* table) override { table->AddRef(); }
    void release(Action* table) override { Action::Release(table); }

    uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
    {
        return runTableEvent(actor, event, serial, args);
    }

    bool hasCollisionEvents(Action* t) override
    {
        return Action::HasCollisionEvents(t, true) || Action::HasCollisionFinishEvents(t, true);
    }
    bool hasOutOfVisionEvents(Action* t) override { return Action::HasOutOfVisionEvents(t, true); }
    bool hasMoveFinishEvents(Action* t) override { return Action::HasMoveFinishEvents(t, true); }
    bool stopsOutOfVision(Action* t) override { return t->VisionFlag(); }

    void prepareActor(Actor& actor, uint32_t version) override
    {
        Action* table = nullptr;
        // A table already listed is taken first, and Action::Get is asked only for a name not
        // found there. With neither, the actor's table is left as it is.
        if (!Action::Tables().FindValue(actor.Name(), table)) table = Action::Get(actor.Name());
        if (!table) return;
        actor.SetTable(table);
        // Tables of versions below 4 are converted with a test that tells which names are
        // animations of this actor.
        if (version < 4)
            Action::ConvertOldAnimationFinish(
                table, [&actor](const vekString& name) { return actor.GetAnimIndex(name) >= 0; });
    }

    void runWaitForFrameActions(Actor& actor) override
    {
        // The :: picks the free function; without it the method would call itself without end.
        if (waitingQueues) ::runWaitForFrameActions(actor);
    }

    void forgetActor(Actor& actor) override
    {
        // Comes before the side lookup because an actor without a side may still be in a
        // collision.
        forgetInCollision(actor.Serial());
        ActorSide* side = findSide(actor.Serial());
        if (!side) return;
        // The loop runs over a copy, because TimerEnded and removeActorTimer edit the side's own
        // list.
        const std::vector<VekTimerID> timers = side->timers;
        for (VekTimerID id : timers) {
            if (actor.Table()) Action::RemoveTimer(actor.Table(), actor.Serial(), id);
            removeGameTimer(id);
        }
        // The side is looked up again after the timer calls. A queue that still holds records must
        // leave the count before the erase, or the count would stay above zero for an actor that
        // is gone and the frame update would keep looking.
        if (ActorSide* gone = findSide(actor.Serial()); gone && !gone->waitQueue.empty()) --waitingQueues;
        sides().erase(actor.Serial());
    }

    void postMessage(Actor& actor, int32_t code) override
    {
        // The actor is both sender and target, and data repeats the code, which apply() requires
        // before it treats the message as one of the built-in codes.
        postActorMessage(actor.Serial(), actor.Name(), actor.Serial(), uint32_t(code), code);
    }
};

class ActorSink : public ActorMessageSink {
public:
    Actor* LiveActor(uint32_t serial) override { return actorRegistry().ActorBySerial(serial); }
    void DeleteIfOutOfVisionFlagged(Actor* actor) override
    {
        // The flag is read at delivery, not when the message was posted: an actor that lost it in
        // between stays.
        if (actor->Has(ACTOR_DESTROY_OUT_OF_VISION)) delete actor;
    }
    // A removal posted before the actor was entered again (collisions or
    // Collision events enabled again, or the view entered again, before
    // the drain) is spent: an actor that is active and a collision
    // candidate now stays in the set.
    void ForgetCollisions(uint32_t serial) override
    {
        const Actor* actor = LiveActor(serial);
        if (actor && actor->Has(ACTOR_COLLISION_CANDIDATE) && actor->Has(ACTOR_ACTIVE)) return;
        actorRegistry().RemoveCollisionActor(serial);
    }
    void LeaveVision(uint32_t serial, const vekString& name) override { actorRegistry().LeaveVision(name, serial); }
    void EnterVision(Actor* actor, const vekString&) override { actorRegistry().EnterVision(actor); }
    void StartMove(Actor* actor, Path* path) override { actor->StartMove(path); }
    void DeletePath(Path* path) override { delete path; }
    // No actor answers a message of another code.
    void OnMessage(Actor*, Actor*, uint32_t, int32_t) override {}
};

class ActorTimers : public GameTimerOwner {
public:
    bool IsActive(uint32_t serial) override
    {
        const Actor* actor = actorRegistry().ActorBySerial(serial);
        return actor && actor->Has(ACTOR_ACTIVE);
    }
    uint32_t OnTimer(uint32_t serial, VekTimerID timer) override
    {
        Actor* actor = actorRegistry().ActorBySerial(serial);
        // The timer id travels as the event's code, and runTableEvent turns it back into a
        // VekTimerID. An actor that is gone answers 0.
        return actor ? fireEvent(*actor, ActorEvent::Timer, {nullptr, int32_t(timer)}) : 0;
    }
    void TimerEnded(uint32_t serial, VekTimerID timer) override
    {
        // The table entry needs the actor, the side only the serial, so each is cleared on its own
        // even when the other is missing.
        Actor* actor = actorRegistry().ActorBySerial(serial);
        if (actor && actor->Table()) Action::RemoveTimer(actor->Table(), serial, timer);
        if (ActorSide* side = findSide(serial))
            side->timers.erase(std::remove(side->timers.begin(), side->timers.end(), timer), side->timers.end());
    }
};

class StorePaths : public ActorPaths {
public:
    Path* get(const vekString& name) override { return pathStore().Get(name, worldServices().gameClock()); }
    // A null path reads as 0 in this and the three queries that follow, so callers may ask without
    // a path.
    int32_t frameCount(Path* p) override { return p ? p->GetLastFrame() : 0; }
    int32_t x(Path* p, double frame) override { return p ? p->GetX(frame) : 0; }
    int32_t y(Path* p, double frame) override { return p ? p->GetY(frame) : 0; }
    double angle(Path* p, int32_t frame) override { return p ? p->GetAngle(frame) : 0; }
    void destroyMovePath(Path* p) override { delete p; }
    void deleteAll() override { pathStore().DeleteAll(); }
};

TableActions tableActions;
ActorSink sink;
ActorTimers timers;
StorePaths paths;

// What installActorTables replaced, given back by removeActorTables.
struct Installed {
    StandIn<ActorActions*> actions;
    StandIn<ActorPaths*> paths;
    StandIn<GameTimerOwner*> timers;
    StandIn<ActionBodies*> bodies;
} installed;

// A route found on the worker thread, posted to its actor.
void postFoundRoute(PathResult&& result)
{
    // release() gives the route up to a plain pointer that the message then owns. When the post is
    // refused, for serial 0, the path is still held here and must be deleted.
    Path* path = pathFromRoute(result).release();
    if (path && !postActorMessage(result.actorSerial, vekString(""), 0, 0, ACTOR_MSG_PATH_FOUND, path)) delete path;
}

}  // namespace

void installActorTables()
{
    // A plain assignment, not a StandIn, so removeActorTables leaves it in place.
    oldDefinitionLoaders.actionTables = Action::LoadAll;
    installed.actions.put(worldServices().actorActions, &tableActions);
    installed.paths.put(worldServices().actorPaths, &paths);
    installed.timers.put(eventServices().gameTimerOwner, &timers);
    installed.bodies.put(eventServices().actionBodies, &builtinActionBodies());
    // The worker starts last, when the services are in place; postFoundRoute is its way back to
    // the main thread.
    gamePathRequests().Start(postFoundRoute);
}

void removeActorTables()
{
    // The worker stops first, before the services are given back.
    gamePathRequests().Stop();
    installed.actions.restore();
    installed.paths.restore();
    installed.timers.restore();
    installed.bodies.restore();
}

ActorMessageSink& actorMessageSink()
{
    return sink;
}

PathRequests& gamePathRequests()
{
    // Never destroyed: the worker is stopped by removeActorTables, never
    // by the exit's destructors.
    static PathRequests& requests = *new PathRequests;
    return requests;
}

bool defineGameTimer(const stTimerRecord& timer)
{
    // A random timer with interval 500 and minimum 600 is refused; a minimum of 500 still passes.
    if (timer.interval == 0 || (timer.type == kRandomTimer && timer.minimum > timer.interval)) return false;
    if (timer.count != kTimerForever && timer.count <= 0) return false;
    if (timerDefinitions().Find(timer.name)) return false;
    return timerDefinitions().Add(timer.name, timer);
}

void clearGameTimerDefinitions()
{
    timerDefinitions().Clear();
}

bool findGameTimerDefinition(const vekString& name, stTimerRecord& timer)
{
    // A text like "Tick (500)" is looked up as "Tick"; without " (" the whole text is the name.
    const int cut = name.Find(" (");
    if (cut >= 0) return timerDefinitions().FindValue(name.SubString(0, cut), timer);
    return timerDefinitions().FindValue(name, timer);
}

VekTimerID addActorTimer(Actor& actor, uint32_t milliseconds, int32_t count, uint8_t kind, uint32_t minimum)
{
    const VekTimerID id = addGameTimer(actor.Serial(), milliseconds, count, kind, minimum);
    // A refused timer has id 0 and must not be listed; nor is a side created for it.
    if (id) sides()[actor.Serial()].timers.push_back(id);
    return id;
}

bool removeActorTimer(Actor& actor, VekTimerID timer)
{
    ActorSide* side = findSide(actor.Serial());
    if (!side) return false;
    auto found = std::find(side->timers.begin(), side->timers.end(), timer);
    if (found == side->timers.end()) return false;
    // Only the actor's list and the clock are cleared here. The entry in the event table is left
    // to the caller, as builtin::DestroyTimer shows.
    side->timers.erase(found);
    removeGameTimer(timer);
    return true;
}

void queueWaitForFrameAction(Actor& actor, stAction* record)
{
    ActorSide& side = sides()[actor.Serial()];
    // Counted while the queue is still empty. The clear() further down needs no change of the
    // count, because a record is pushed right after it.
    if (side.waitQueue.empty()) ++waitingQueues;
    // Three records with serial 7 in a row: the first is queued alone, the second opens group 7
    // with the first and itself, the third joins it.
    if (side.lastWait && record->serial == side.lastWaitSerial) {
        std::vector<stAction*>& group = side.waitGroups[record->serial];
        if (group.empty()) group.push_back(side.lastWait);
        group.push_back(record);
    } else if (record->DropsPendingFrames()) {
        // Reached by the first record of another event, so an event does not drop its own earlier
        // records.
        side.waitQueue.clear();
        side.waitGroups.clear();
    }
    side.waitQueue.push_back(record);
    side.lastWait = record;
    side.lastWaitSerial = record->serial;
}

void runWaitForFrameActions(Actor& actor)
{
    const uint32_t serial = actor.Serial();
    ActorSide* side = findSide(serial);
    if (!side || side->waitQueue.empty()) return;
    // An action may queue new records, so the pass walks a copy; what is added meanwhile waits for
    // a later pass.
    const std::vector<stAction*> queued = side->waitQueue;
    std::vector<stAction*> done;
    // Tells the loop when an action has deleted the actor, whose fields must not be read after
    // that.
    const ActorRef self(&actor);
    // Every queued record whose frame has come runs, also one that an
    // earlier record of its event marked: marks take effect after the pass.
    for (stAction* record : queued) {
        if (record->ExecutionMode() != kWaitForFrame || !self.get()) continue;
        const vekString animation = record->WaitAnimationName();
        bool matches = false;
        // One listed frame is enough. With frames 3 and 8, an animpos of 8.6 truncates to 8 and
        // matches on the second; an empty animation name accepts the one being shown, whatever it
        // is.
        for (int i = 0; i < record->WaitFrameCount() && !matches; ++i)
            matches = int32_t(record->WaitFrame(i)) == truncToInt32(actor.vars->animpos) &&
                      (animation.GetLength() == 0 || animation == actor.AnimationName());
        if (!matches) continue;
        if (actor.Table()) Action::Execute(actor.Table(), record, &actor, nullptr, record->ConditionalMember(), true);
        // The action may have ended the actor and its side, so the old pointer cannot be kept.
        // Returning without touching waitingQueues is right here, since forgetActor has already
        // counted the queue out.
        side = findSide(serial);
        if (!side) return;
        auto group = side->waitGroups.find(record->serial);
        if (group != side->waitGroups.end()) {
            // The whole group leaves with the record that fired, which is how the others are
            // cancelled.
            done.insert(done.end(), group->second.begin(), group->second.end());
            side->waitGroups.erase(group);
        }
        done.push_back(record);
    }
    // Works on the side's present queue, not on the copy, so records added during the pass are
    // kept.
    std::vector<stAction*>& queue = side->waitQueue;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&done](stAction* r) { return std::find(done.begin(), done.end(), r) != done.end(); }),
                queue.end());
    // The queue held records on entry and was therefore counted; now that it is empty it must be
    // taken out of the count.
    if (queue.empty()) --waitingQueues;
}
