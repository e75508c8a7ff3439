// Entry point of the player.
#include "runtime/program_frame.h"

int main(int argc, char** argv)
{
    runProgram(argc, argv);
}
