#include "runtime/world/event_context.h"
#include <cstddef>
#include <vector>

namespace {

Actor* eventActor = nullptr;
Actor* collideActor = nullptr;
// Two entries per running action, the context it found, in the first
// contextDepth places; the places grow by 10 when full and are kept
// between events.
std::vector<Actor*> contextStack;
size_t contextDepth = 0;

}  // namespace

Actor* currentEventActor()
{
    return eventActor;
}

Actor* currentCollideActor()
{
    return collideActor;
}

void pushEventContext()
{
    if (contextDepth + 2 > contextStack.size()) contextStack.resize(contextStack.size() + 10);
    contextStack[contextDepth++] = eventActor;
    contextStack[contextDepth++] = collideActor;
}

void popEventContext()
{
    if (contextDepth < 2) return;
    collideActor = contextStack[--contextDepth];
    eventActor = contextStack[--contextDepth];
}

void setEventContext(Actor* event, Actor* collide)
{
    eventActor = event;
    collideActor = collide;
}
