// Actor actions that keep the delete-out-of-vision messages, as the
// deferred messages do, and apply them when asked (the next frame tick).
#pragma once
#include "runtime/world/actor.h"
#include "runtime/world/actor_registry.h"
#include <vector>

namespace testdata {

struct DeferredDeletes : ActorActions {
    std::vector<uint32_t> deletes;

    void postMessage(Actor& actor, int32_t code) override
    {
        if (code == ACTOR_MSG_DELETE_OUT_OF_VISION) deletes.push_back(actor.Serial());
        ActorActions::postMessage(actor, code);
    }
    // Deletes the actors still live and still flagged.
    void applyDeletes()
    {
        for (uint32_t serial : deletes) {
            Actor* a = actorRegistry().ActorBySerial(serial);
            if (a && a->Has(ACTOR_DESTROY_OUT_OF_VISION)) delete a;
        }
        deletes.clear();
    }
};

}  // namespace testdata
