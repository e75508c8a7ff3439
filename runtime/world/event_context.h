// The event context: the event actor and the collide actor that the
// running action refers to ("Event Actor", "Collide Actor"). Every running
// action pushes the context it finds and sets its own, and pops it when it
// ends, so a nested action (an event fired by an action or a script) sees
// its own actors and the outer one finds its own again. Outside every
// action both are null, and every reader must take that into account.
// Every action passes here, so the calls are inline; the state is read and
// changed only through them.
#pragma once

#include <cstddef>
#include <vector>

class Actor;

struct EventContextState {
    Actor* eventActor = nullptr;
    Actor* collideActor = nullptr;
    // Two entries per running action, the context it found, in the first
    // depth places; the places grow by 10 when full and are kept between
    // events.
    std::vector<Actor*> stack;
    size_t depth = 0;

    void Grow();
};

inline EventContextState eventContextState;

inline Actor* currentEventActor()
{
    return eventContextState.eventActor;
}

inline Actor* currentCollideActor()
{
    return eventContextState.collideActor;
}

inline void pushEventContext()
{
    EventContextState& context = eventContextState;
    if (context.depth + 2 > context.stack.size()) context.Grow();
    context.stack[context.depth++] = context.eventActor;
    context.stack[context.depth++] = context.collideActor;
}

inline void popEventContext()
{
    EventContextState& context = eventContextState;
    if (context.depth < 2) return;
    context.collideActor = context.stack[--context.depth];
    context.eventActor = context.stack[--context.depth];
}

// Sets the context of the action that starts (after pushEventContext).
inline void setEventContext(Actor* eventActor, Actor* collideActor)
{
    eventContextState.eventActor = eventActor;
    eventContextState.collideActor = collideActor;
}
