#include "runtime/world/actor_events.h"
#include "runtime/world/actor.h"
#include "runtime/world/tables_and_paths.h"

namespace {

uint32_t maskBit(ActorEvent event)
{
    switch (event) {
    case ActorEvent::Collision: return EVENTCOLLISION;
    case ActorEvent::CollisionFinish: return EVENTCOLLISIONFINISH;
    case ActorEvent::ActivationEvent: return EVENTACTIVATIONEVENT;
    case ActorEvent::Timer: return EVENTTIMER;
    case ActorEvent::KeyDown: return EVENTKEYDOWN;
    case ActorEvent::KeyUp: return EVENTKEYUP;
    case ActorEvent::MouseButtonDown: return EVENTMOUSEBUTTONDOWN;
    case ActorEvent::MouseButtonUp: return EVENTMOUSEBUTTONUP;
    case ActorEvent::Animation: return EVENTANIMATION;
    case ActorEvent::AnimationFinish: return EVENTANIMATIONFINISH;
    case ActorEvent::PathFinish: return EVENTPATHFINISH;
    case ActorEvent::MouseEnter: return EVENTMOUSEENTER;
    case ActorEvent::MouseLeave: return EVENTMOUSELEAVE;
    case ActorEvent::MoveFinish: return EVENTMOVEFINISH;
    case ActorEvent::OutOfVision: return EVENTOUTOFVISION;
    case ActorEvent::Create: return EVENTCREATE;
    case ActorEvent::Destroy: return EVENTDESTROYACTOR;
    }
    return 0;
}

// What the actor does itself before its table hears of the event; false
// when the event ends there. What it does without a table is also in
// actsWithoutTable below: the two change together.
bool beforeTable(Actor& actor, ActorEvent event)
{
    switch (event) {
    case ActorEvent::Animation:
        if (actor.Has(ACTOR_TEXT_REFRESH_PENDING)) actor.ShowPendingText();
        return true;
    case ActorEvent::PathFinish:
        // The path of a MoveTo ends the move instead.
        if (!actor.Has(ACTOR_MOVING)) return true;
        actor.FinishMove();
        return false;
    case ActorEvent::MoveFinish:
        return actor.Table() && worldServices().actorActions->hasMoveFinishEvents(actor.Table());
    default: return true;
    }
}

// Whether an event can do anything for an actor without a table: the
// actor's own work before the table, or a press its kind answers with a
// drag. Every other event ends at such an actor without asking its kind,
// as most actors' frame events do.
bool actsWithoutTable(const Actor& actor, ActorEvent event)
{
    switch (event) {
    case ActorEvent::Animation: return actor.Has(ACTOR_TEXT_REFRESH_PENDING);
    case ActorEvent::PathFinish: return actor.Has(ACTOR_MOVING);
    case ActorEvent::MouseButtonDown: return true;
    default: return false;
    }
}

}  // namespace

uint32_t fireEvent(Actor& actor, ActorEvent event, const ActorEventArgs& args)
{
    if (!actor.Table() && !actsWithoutTable(actor, event)) return 0;
    switch (actor.Access(event)) {
    case EventAccess::Ignore: return 0;
    case EventAccess::Drag: return 1;
    case EventAccess::Run: break;
    }
    if (!beforeTable(actor, event) || !actor.Table()) return 0;
    if (!(actor.eventMask & maskBit(event))) {
        if (event != ActorEvent::Timer) return 0;
        return worldServices().actorActions->run(actor, event, 0, args);
    }
    return worldServices().actorActions->run(actor, event, nextEventSerial(), args);
}
