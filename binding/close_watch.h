// A script that never ends by itself must not keep the player from closing:
// a close request (SIGTERM, SIGINT, the window manager's) that comes while
// one runs ends the runs in progress, and the main loop then takes the
// request as it takes any other.
#pragma once

// Installs the interpreter's stop probe and the close-request hook, and has
// the frame-tick thread raise the interpreter's attention flag every 100 ms,
// so that the probe looks at the window's events while a script keeps the
// main thread from SDL's event pump. Once, before the game loads.
void watchCloseRequestsDuringScripts();
