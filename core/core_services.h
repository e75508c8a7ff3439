// What the core reaches outside itself, one member per service, each with
// a working default; a test puts its own version in through a StandIn
// (core/stand_in.h).
#pragma once
#include "core/stand_in.h"

struct CoreServices {
    // LZO's self-test (0: usable), _lzo_config_check; the compression test
    // makes it fail.
    int (*lzoSelfTest)();
    // The game's part of the memory purge (path finders, message pool,
    // parked actors): none until the runtime puts its own in at start-up,
    // so that this layer does not depend on it. The allocator tests count
    // the calls.
    void (*runtimePurge)();
};

extern CoreServices theCoreServices;
inline CoreServices& coreServices()
{
    return theCoreServices;
}
