#include "runtime/world/tables_and_paths.h"
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"

void ActorActions::postMessage(Actor& actor, int32_t code)
{
    ActorRegistry& registry = actorRegistry();
    switch (code) {
    case ACTOR_MSG_ENTER_VISION: registry.EnterVision(&actor); break;
    case ACTOR_MSG_LEAVE_VISION: registry.LeaveVision(&actor); break;
    case ACTOR_MSG_FORGET: registry.RemoveCollisionActor(&actor); break;
    case ACTOR_MSG_DELETE_OUT_OF_VISION:
        // Deleting at once would destroy the actor inside its own update;
        // the deferred messages do it at the next tick.
        break;
    default: break;
    }
}
