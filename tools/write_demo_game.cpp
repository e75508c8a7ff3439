// Writes the demo game (tools/demo_game.h): a game file that the
// player opens in a window of the game's own size, with the game's icon.
//
//   vek_demo_game OUTPUT
#include "tools/demo_game.h"
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    if (!testdata::writeFile(argv[1], testdata::writeGameSpec(testdata::demoGameSpec()))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
