// The events an actor takes, and the one call that fires them.
//
// fireEvent is the whole road from whatever raised an event (the input
// dispatch, the collision pass, the frame update, an action) to the actor's
// event table: the actor's kind may refuse the event, the actor's event
// mask must have its bit, the event takes the next event serial, and the
// table runs the event's actions (worldServices().actorActions->run). Nothing is built or
// counted for an event that does not reach the table, except that a Timer
// event reaches the table without its bit to learn the timer's interval.
#pragma once
#include <cstdint>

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

// Fires the event on the actor. Answers, for Mouse Button Down, 1 when the
// actor is to be dragged; for Timer, the timer's next interval in ms (0
// stops it); 0 for every other event. Any action may destroy the actor:
// the caller checks its serial before it uses the actor again.
uint32_t fireEvent(Actor& actor, ActorEvent event, const ActorEventArgs& args = {});
