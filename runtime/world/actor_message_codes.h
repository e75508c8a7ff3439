// The codes of the deferred actor messages (runtime/events/actor_messages.h)
// that actors post about themselves.
#pragma once
#include <cstdint>

// The fixed codes act only when the data equals the code (path results
// aside); any other message reaches the target and does nothing.
enum : int32_t {
    ACTOR_MSG_DELETE_OUT_OF_VISION = 123456,
    ACTOR_MSG_FORGET = 123457,
    ACTOR_MSG_ENTER_VISION = 123458,
    ACTOR_MSG_LEAVE_VISION = 123459,
    ACTOR_MSG_PATH_FOUND = 123466,
};
