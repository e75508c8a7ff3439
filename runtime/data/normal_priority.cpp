/*
 * Keeps a thread at normal priority while the object lives, then raises it again if a game runs.
 */
#include "runtime/data/normal_priority.h"

#include "platform/system.h"
#include "runtime/data/game_state.h"

NormalPriority::NormalPriority() : nested(inGameMode() && threadPriority() == THREAD_PRIORITY_NORMAL)
{
    setThreadPriority(THREAD_PRIORITY_NORMAL);
}

NormalPriority::~NormalPriority()
{
    // A nested object leaves the raising to the outer one.
    const bool critical = inGameMode() && !nested;
    setThreadPriority(critical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL);
}
