#include "runtime/events/event_services.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/event_dispatch.h"

namespace {

// Until installActorTables puts the built-in ones in.
ActionBodies idleBodies;

}  // namespace

EventServices theEventServices{&idleBodies, nullptr, nullptr, {}, dispatchToWidgets};
