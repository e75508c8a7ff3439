// The world's per-frame steps. The path step: 1,000 actors on paths, each
// frame a position (x and y) and an angle per actor and a step along its
// path, wrapping at the end, as the frame update asks of them. Three cases:
// stored paths of a few keys shared by many actors; one MoveTo path of
// 1,000 keys per actor; and the building of such a path from its route.
// (The tile draw is bench_tiles.)
// Medians of repeated runs, since the machine may be shared.
#include "bench/timing.h"
#include "runtime/data/path.h"
#include "runtime/world/path_route.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::microsSince;

PathResult randomRoute(int points, int frames, std::mt19937& rng)
{
    std::uniform_int_distribution<int> step(-60, 60);
    PathResult route;
    route.frames = frames;
    int x = 0, y = 0;
    for (int i = 0; i < points; ++i) {
        route.keys.push_back({x, y});
        x += step(rng);
        y += step(rng);
    }
    return route;
}

struct Mover {
    const Path* path;
    int position;
};

// Median time of one frame of the path step over the movers.
double pathStep(std::vector<Mover>& movers, int frames, long& sink)
{
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) {
        Clock::time_point start = Clock::now();
        for (Mover& m : movers) {
            sink += m.path->GetX(m.position) + m.path->GetY(m.position);
            sink += long(m.path->GetAngle(m.position));
            if (++m.position > m.path->GetLastFrame()) m.position = 0;
        }
        times.push_back(microsSince(start));
    }
    return median(times);
}

}  // namespace

int main()
{
    const int actors = 1000, frames = 300;
    std::mt19937 rng(20);
    long sink = 0;

    // Ten stored-like paths of 12 keys over 600 frames, each shared by a
    // hundred actors at different positions.
    std::vector<std::unique_ptr<Path>> shared;
    for (int i = 0; i < 10; ++i) shared.push_back(pathFromRoute(randomRoute(12, 600, rng)));
    std::vector<Mover> movers;
    for (int i = 0; i < actors; ++i) movers.push_back({shared[size_t(i % 10)].get(), int(rng() % 600)});
    double sharedStep = pathStep(movers, frames, sink);

    // A MoveTo path of 1,000 keys for each actor.
    std::vector<double> builds;
    std::vector<std::unique_ptr<Path>> own;
    for (int i = 0; i < actors; ++i) {
        PathResult route = randomRoute(1000, 9000, rng);
        Clock::time_point start = Clock::now();
        own.push_back(pathFromRoute(route));
        builds.push_back(microsSince(start));
    }
    movers.clear();
    for (int i = 0; i < actors; ++i) movers.push_back({own[size_t(i)].get(), int(rng() % 9000)});
    double longStep = pathStep(movers, frames, sink);

    std::printf("path step, %d actors, x + y + angle each:\n", actors);
    std::printf("  12-key paths (shared):   %8.1f us per frame\n", sharedStep);
    std::printf("  1,000-key MoveTo paths:  %8.1f us per frame\n", longStep);
    std::printf("building a 1,000-point MoveTo path over 9,000 frames: %.1f us (median)\n", median(builds));
    std::printf("(checksum %ld)\n", sink);
    return 0;
}
