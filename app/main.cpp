// Entry point of the player.
#include "binding/binding_host.h"
#include "binding/close_watch.h"
#include "runtime/game/program_frame.h"

int main(int argc, char** argv)
{
    installScriptBinding();
    watchCloseRequestsDuringScripts();
    runProgram(argc, argv);
}
