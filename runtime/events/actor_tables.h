// The actors joined to the parts beside them: their event tables and the
// actions in them, the deferred messages, the game timers, the game's paths
// and path finding. installActorTables puts each in place of the service
// that does nothing (worldServices(), eventServices()); the player installs
// it at start-up, before any game loads.
//
// Per actor the tables keep, by serial, what the actor record has no room
// for: its queue of wait-for-frame records, the timers it runs, and the
// senders it has heard for its "All Actors" activation records. All of it
// goes when the actor does (forgetActor).
#pragma once
#include "core/string.h"
#include "platform/timers.h"
#include "runtime/data/game_definition.h"
#include <cstdint>

class Actor;
class ActorMessageSink;
class PathRequests;
struct PathFinderMessage;
struct stAction;

void installActorTables();
// What installActorTables replaced comes back; the path worker stops.
void removeActorTables();

// The sink that applies deferred messages to the actors.
ActorMessageSink& actorMessageSink();

// The path worker, started by installActorTables; its results become
// ACTOR_MSG_PATH_FOUND messages.
PathRequests& gamePathRequests();

// The game's timer definitions by name (the definition's timers). A
// definition is refused (false) with an interval of 0, a random one whose
// minimum exceeds its interval, a count neither kTimerForever nor positive,
// or a name already defined: the first definition stays.
bool defineGameTimer(const stTimerRecord& timer);
void clearGameTimerDefinitions();
// The definition of a timer name; a text with " (" names the timer before
// it. False when the game has none.
bool findGameTimerDefinition(const vekString& name, stTimerRecord& timer);

// Starts a timer on the actor (its table keeps the id with the name) and
// answers its id, 0 when the clock refused.
VekTimerID addActorTimer(Actor& actor, uint32_t milliseconds, int32_t count, uint8_t kind, uint32_t minimum);
// Stops one of the actor's timers; false when it is not one of them.
bool removeActorTimer(Actor& actor, VekTimerID timer);

// The wait-for-frame queue of an actor.
void queueWaitForFrameAction(Actor& actor, stAction* record);
void runWaitForFrameActions(Actor& actor);
