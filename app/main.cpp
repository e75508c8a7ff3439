// Entry point of the player.
#include "runtime/player_collaborators.h"
#include "runtime/program_frame.h"

int main(int argc, char** argv)
{
    static PlayerCollaborators collaborators;
    setFrameCollaborators(&collaborators);
    runProgram(argc, argv);
}
