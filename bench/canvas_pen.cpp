// A Draw Actor script's pen on a full-screen canvas actor (640 x 480) on
// SDL's dummy video driver, per frame: the erase of the whole canvas, and
// 40 long lines of size 15 across it (half of them reaching far outside);
// then 200 lines from coordinates at the ends of the integers, which the
// clip must bring back to the canvas at once.
//   bench_canvas_pen [frames]
#include "bench/actor_world.h"
#include "bench/timing.h"
#include "runtime/world/actor.h"
#include "runtime/game/program_frame_steps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace bench;

void run(Actor* board, int frames)
{
    std::vector<double> erase, lines, extreme;
    board->SetPen(255, 128, 0, 0, 15);
    for (int f = 0; f < frames; ++f) {
        Clock::time_point t = Clock::now();
        board->EraseCanvas(0, 0, 40 + f % 100, 0);
        erase.push_back(microsSince(t));
        t = Clock::now();
        for (int i = 0; i < 40; ++i) {
            board->PenMoveTo(i * 16, i % 2 ? -2000 : 0);
            board->PenLineTo(639 - i * 16, i % 2 ? 2479 : 479);
        }
        lines.push_back(microsSince(t));
        t = Clock::now();
        for (int i = 0; i < 200; ++i) {
            board->PenMoveTo(i % 2 ? INT_MIN : INT_MAX, INT_MIN + i);
            board->PenLineTo(i % 2 ? INT_MAX : INT_MIN, INT_MAX - i);
        }
        extreme.push_back(microsSince(t));
    }
    std::printf("erase 640x480:              %8.1f us per frame\n", median(erase));
    std::printf("40 size-15 lines:           %8.1f us per frame (%.2f us per line)\n", median(lines),
                median(lines) / 40);
    std::printf("200 lines of extreme ends:  %8.1f us per frame\n", median(extreme));
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    FrameSteps steps;
    if (!startActorWorld(steps)) {
        std::fprintf(stderr, "SDL did not start: %s\n", SDL_GetError());
        return 1;
    }
    Actor* board = new Actor("board", nullptr, ACTOR_TYPE_CANVAS, 640, 480, nullptr, false, -1);
    run(board, frames);
    delete board;
    return 0;
}
