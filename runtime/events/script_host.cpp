/*
 * Keeps one script host pointer, null until set, never deleted here.
 */
#include "runtime/events/script_host.h"

namespace {

ScriptHost* current = nullptr;

}  // namespace

ScriptHost* scriptHost()
{
    return current;
}

void setScriptHost(ScriptHost* host)
{
    current = host;
}
