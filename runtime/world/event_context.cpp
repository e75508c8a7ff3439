/*
 * Makes room for five more nested actions, at two entries each.
 */
#include "runtime/world/event_context.h"

void EventContextState::Grow()
{
    stack.resize(stack.size() + 10);
}
