#include "binding/close_watch.h"

#include "interpreter/interpreter.h"
#include "platform/system.h"
#include "runtime/game/frame_tick.h"

namespace {

// Runs on the main thread, inside a script: the X events that came since
// the script started are read for a close request, and left for SDL.
bool closeRequestedDuringScript()
{
    readWindowCloseRequests();
    return closeRequestPending();
}

}  // namespace

void watchCloseRequestsDuringScripts()
{
    interpreterSettings().stopProbe = closeRequestedDuringScript;
    // A close signal reaches a running script at once.
    setCloseRequestHook(requestScriptAttention);
    // The window's requests are seen only when someone reads the display:
    // the tick thread, which runs from the switch to game mode on (before
    // the start-up actors' Create Actor events), only raises the flag, for
    // the main thread to look.
    setFrameTickWatch(requestScriptAttention);
}
