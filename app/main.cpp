// Entry point of the player.
#include "binding/binding_host.h"
#include "runtime/player_collaborators.h"
#include "runtime/program_frame.h"

int main(int argc, char** argv)
{
    static PlayerCollaborators collaborators;
    setFrameCollaborators(&collaborators);
    installScriptBinding();
    runProgram(argc, argv);
}
