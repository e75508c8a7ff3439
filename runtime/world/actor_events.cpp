#include "runtime/world/actor_events.h"
#include "runtime/data/game_state.h"
#include "runtime/world/actor.h"
#include "runtime/world/tables_and_paths.h"

namespace {

// The process-wide event serial: each event that reaches a table with its
// mask bit takes the current value and increments it.
uint32_t eventSerial = 0;

// The event mask's bit of each event, in the order of ActorEvent.
constexpr uint32_t kMaskBits[kActorEventCount] = {
    EVENTCOLLISION,  EVENTCOLLISIONFINISH, EVENTACTIVATIONEVENT, EVENTTIMER,      EVENTKEYDOWN,
    EVENTKEYUP,      EVENTMOUSEBUTTONDOWN, EVENTMOUSEBUTTONUP,   EVENTANIMATION,  EVENTANIMATIONFINISH,
    EVENTPATHFINISH, EVENTMOUSEENTER,      EVENTMOUSELEAVE,      EVENTMOVEFINISH, EVENTOUTOFVISION,
    EVENTCREATE,     EVENTDESTROYACTOR,
};
constexpr bool oneBitEach()
{
    uint32_t seen = 0;
    for (uint32_t bit : kMaskBits) {
        if (!bit || (seen & bit)) return false;
        seen |= bit;
    }
    return seen == kNamedEventBits && kMaskBits[int(ActorEvent::Destroy)] == EVENTDESTROYACTOR;
}
static_assert(oneBitEach(), "one named mask bit per event, in the order of ActorEvent");

// The events for which the actor does something itself before its table
// hears of them (beforeTable).
constexpr uint32_t kBeforeTable =
    eventBit(ActorEvent::Animation) | eventBit(ActorEvent::PathFinish) | eventBit(ActorEvent::MoveFinish);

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

// The table's part of the road: the mask bit, the serial, the actions.
uint32_t runTable(Actor& actor, ActorEvent event, const ActorEventArgs& args)
{
    if (!(actor.eventMask & kMaskBits[int(event)])) {
        if (event != ActorEvent::Timer) return 0;
        return worldServices().actorActions->run(actor, event, 0, args);
    }
    return worldServices().actorActions->run(actor, event, eventSerial++, args);
}

// The whole road, for an event that the actor's kind rules, that the
// actor works on before its table, or that an actor without a table acts
// on. Kept out of fireEvent, so that the road most events take stays short.
[[gnu::noinline]] uint32_t fireAlongTheRules(Actor& actor, ActorEvent event, const ActorEventArgs& args)
{
    if (actor.Rules().ruled & eventBit(event)) {
        switch (eventAccess(actor, event)) {
        case EventAccess::Ignore: return 0;
        case EventAccess::Drag: return 1;
        case EventAccess::Run: break;
        }
    }
    if ((kBeforeTable & eventBit(event)) && !beforeTable(actor, event)) return 0;
    if (!actor.Table()) return 0;
    return runTable(actor, event, args);
}

}  // namespace

EventAccess eventAccess(const Actor& actor, ActorEvent event)
{
    switch (actor.Rules().rule[int(event)]) {
    case EventRule::Run: return EventAccess::Run;
    case EventRule::Ignore: return EventAccess::Ignore;
    case EventRule::InGame: return inGameMode() ? EventAccess::Run : EventAccess::Ignore;
    case EventRule::TakingInput:
        return gameState.packedGame && actor.Has(ACTOR_ALIVE) ? EventAccess::Run : EventAccess::Ignore;
    case EventRule::InGameElseDrag: return inGameMode() ? EventAccess::Run : EventAccess::Drag;
    }
    return EventAccess::Run;
}

uint32_t fireEvent(Actor& actor, ActorEvent event, const ActorEventArgs& args)
{
    if (!actor.Table()) return actsWithoutTable(actor, event) ? fireAlongTheRules(actor, event, args) : 0;
    if ((actor.Rules().ruled | kBeforeTable) & eventBit(event)) return fireAlongTheRules(actor, event, args);
    return runTable(actor, event, args);
}
