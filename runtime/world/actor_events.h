// The events an actor takes, and the one call that fires them.
//
// fireEvent is the whole road from whatever raised an event (the input
// dispatch, the collision pass, the frame update, an action) to the actor's
// event table: the actor's kind may refuse the event, the actor's event
// mask must have its bit, the event takes the next event serial, and the
// table runs the event's actions (worldServices().actorActions->run). Nothing is built or
// counted for an event that does not reach the table, except that a Timer
// event reaches the table without its bit to learn the timer's interval.
//
// An actor's kind answers events by its EventRules, one fixed table per
// kind that the kind's constructor hands the actor: the answer of a rule
// depends only on game mode, a packed game and whether the actor is alive,
// so the road asks no virtual function.
#pragma once
#include <cstdint>
#include <initializer_list>

class Actor;

enum class ActorEvent {
    Collision,
    CollisionFinish,
    ActivationEvent,
    Timer,
    KeyDown,
    KeyUp,
    MouseButtonDown,
    MouseButtonUp,
    Animation,
    AnimationFinish,
    PathFinish,
    MouseEnter,
    MouseLeave,
    MoveFinish,
    OutOfVision,
    Create,
    Destroy,
};
constexpr int kActorEventCount = int(ActorEvent::Destroy) + 1;

// The event's bit in the sets of events below (not the event mask's bit).
constexpr uint32_t eventBit(ActorEvent event)
{
    return 1u << unsigned(event);
}

// What an event carries; only the fields of its kind are set.
struct ActorEventArgs {
    Actor* other = nullptr;  // collision partner or activation sender
    int32_t code = 0;        // the key, the mouse button or the timer id
    int32_t repeat = 0;      // Key Down: 0 for a press, n for the n-th held key fired again
};

// What an actor's kind does with an event before its table sees it.
enum class EventAccess {
    Run,     // the event goes on to the table
    Ignore,  // nothing happens
    Drag,    // Mouse Button Down outside game mode: the actor is dragged, no action runs
};

// How a kind answers one event.
enum class EventRule : uint8_t {
    Run,             // always Run
    Ignore,          // always Ignore
    InGame,          // Run in game mode, else Ignore
    TakingInput,     // Run in a packed game while the actor is alive, else Ignore
    InGameElseDrag,  // Run in game mode, else Drag
};

// A kind's rule for every event. ruled holds the eventBit of each event
// whose rule is not Run: fireEvent looks at no rule of the others.
struct EventRules {
    struct Ruling {
        ActorEvent event;
        EventRule rule;
    };
    uint32_t ruled = 0;
    EventRule rule[kActorEventCount] = {};

    // Run for every event but those given.
    static constexpr EventRules Except(std::initializer_list<Ruling> rulings)
    {
        EventRules rules;
        for (const Ruling& r : rulings) {
            rules.rule[int(r.event)] = r.rule;
            if (r.rule != EventRule::Run) rules.ruled |= eventBit(r.event);
        }
        return rules;
    }
};

// The plain actor's rules: outside game mode the resize handles of the
// authoring tool would answer a press; the player has none.
inline constexpr EventRules kPlainActorRules = EventRules::Except({{ActorEvent::MouseButtonDown, EventRule::InGame}});

// The rules of the kinds that never take a press: the regions, the world
// root and its activation-events frame.
inline constexpr EventRules kNoPressRules = EventRules::Except({{ActorEvent::MouseButtonDown, EventRule::Ignore}});

// The event serial of a new event: the current value of the one
// process-wide counter, which every event of every kind increments (0
// after 2^32 - 1).
uint32_t takeEventSerial();

// What the actor's kind answers for the event now.
EventAccess eventAccess(const Actor& actor, ActorEvent event);

// Fires the event on the actor. Answers, for Mouse Button Down, 1 when the
// actor is to be dragged; for Timer, the timer's next interval in ms (0
// stops it); 0 for every other event. Any action may destroy the actor:
// the caller checks its serial before it uses the actor again.
uint32_t fireEvent(Actor& actor, ActorEvent event, const ActorEventArgs& args = {});
