// Route search timings: merging the boxes of scattered fields of 1,000 and
// 10,000 boxes; a route across random and maze-like fields of 100,
// 1,000 and 10,000 obstacle boxes, searched directly (no worker thread);
// the obstacle tree's query against a brute-force scan; and the open set's
// heap against std::priority_queue on the traffic of those searches.
// Medians, since the machine may be shared.
//
// `bench_pathfind merge N SEED RUNS` only merges the scattered field of N
// boxes from SEED, RUNS times, each into a fresh finder: a whole process
// to time from outside or to count instructions in. `bench_pathfind merges`
// prints the merge table alone.
#include "bench/timing.h"
#include "pathfind/geo_path_finder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::microsSince;

Box box(float cx, float cy, float w, float h)
{
    return Box::Centred(cx, cy, w, h);
}

struct Field {
    std::vector<Box> boxes;
    float sx, sy, gx, gy;
};

// n boxes scattered over a square whose area grows with n, start on the
// left edge, goal on the right.
Field randomField(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    float side = std::sqrt(float(n)) * 45;
    std::uniform_real_distribution<float> pos(0, side), size(8, 30);
    Field f{{}, -40, side / 2, side + 40, side / 2};
    for (int i = 0; i < n; ++i) f.boxes.push_back(box(pos(rng), pos(rng), size(rng), size(rng)));
    return f;
}

// Walls of unit tiles (n in all) across the way, each wall with one or two
// gaps, so the route zigzags.
Field mazeField(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    int walls = std::max(2, int(std::sqrt(float(n) / 2)));
    int tilesPerWall = n / walls;
    const float tile = 10, spacing = 60;
    Field f{{}, -30, tilesPerWall * tile / 2, walls * spacing + 30, tilesPerWall * tile / 2};
    for (int w = 0; w < walls; ++w) {
        int gap = int(rng() % uint32_t(tilesPerWall - 3));
        int gap2 = int(rng() % uint32_t(tilesPerWall - 3));
        for (int t = 0; t < tilesPerWall; ++t) {
            bool open = (t >= gap && t < gap + 3) || (t >= gap2 && t < gap2 + 3);
            if (!open) f.boxes.push_back(box(float(w) * spacing + spacing / 2, float(t) * tile + tile / 2, tile, tile));
        }
    }
    return f;
}

struct SearchFigures {
    double mergeMicros, searchMicros;
    int steps, nodes, points;
    bool reached;
};

SearchFigures timeSearch(const Field& field, int repeats)
{
    GeoPathFinder finder{vekString()};
    for (const Box& b : field.boxes) finder.AddBox(b);
    finder.moverWidth = 6;
    finder.moverHeight = 6;
    Clock::time_point t = Clock::now();
    finder.MergeBoxes();
    double merge = microsSince(t);
    std::vector<double> times;
    std::vector<PathPoint> points;
    for (int i = 0; i < repeats; ++i) {
        t = Clock::now();
        finder.Search(points, field.sx, field.sy, field.gx, field.gy);
        finder.GetPath(points);
        times.push_back(microsSince(t));
    }
    bool reached = !points.empty() && points.back() == PathPoint{field.gx, field.gy};
    return {merge, median(times), finder.StepsTaken(), finder.NodeCount(), int(points.size()), reached};
}

// MergeBoxes alone on scattered fields, and the growth from 1,000 to 10,000
// boxes (10 for n log n, 100 for n squared).
void merges()
{
    std::printf("MergeBoxes on scattered fields, median of 5 fields x 3 runs\n");
    std::printf("%7s %9s %10s\n", "boxes", "left", "merge us");
    double micros[2] = {0, 0};
    const int sizes[2] = {1000, 10000};
    for (int k = 0; k < 2; ++k) {
        std::vector<double> times;
        int left = 0;
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            Field f = randomField(sizes[k], seed);
            for (int run = 0; run < 3; ++run) {
                GeoPathFinder finder{vekString()};
                for (const Box& b : f.boxes) finder.AddBox(b);
                Clock::time_point t = Clock::now();
                finder.MergeBoxes();
                times.push_back(microsSince(t));
                left = finder.BoxCount();
            }
        }
        micros[k] = median(times);
        std::printf("%7d %9d %10.0f\n", sizes[k], left, micros[k]);
    }
    std::printf("10,000 boxes take %.1f times as long as 1,000\n\n", micros[1] / micros[0]);
}

void searches()
{
    std::printf("route search (Search + GetPath), mover 6x6, median of 5 fields x 15 runs\n");
    std::printf("%-7s %7s %10s %12s %7s %7s %7s %8s\n", "field", "boxes", "merge us", "search us", "steps", "nodes",
                "points", "reached");
    for (int kind = 0; kind < 2; ++kind)
        for (int n : {100, 1000, 10000}) {
            std::vector<double> merges, times, steps, nodes, points;
            int reached = 0;
            for (uint32_t seed = 1; seed <= 5; ++seed) {
                Field f = kind == 0 ? randomField(n, seed) : mazeField(n, seed);
                SearchFigures s = timeSearch(f, 15);
                merges.push_back(s.mergeMicros);
                times.push_back(s.searchMicros);
                steps.push_back(s.steps);
                nodes.push_back(s.nodes);
                points.push_back(s.points);
                reached += s.reached;
            }
            std::printf("%-7s %7d %10.0f %12.1f %7.0f %7.0f %7.0f %6d/5\n", kind == 0 ? "random" : "maze", n,
                        median(merges), median(times), median(steps), median(nodes), median(points), reached);
        }
}

bool countHit(Box*, void* count)
{
    ++*static_cast<int*>(count);
    return true;
}

void treeQueries()
{
    const int n = 10000, queries = 20000;
    Field f = randomField(n, 11);
    RTree<Box*, 8, 4> tree;
    for (Box& b : f.boxes) tree.Insert(b.Rect(), &b);
    std::mt19937 rng(3);
    float side = std::sqrt(float(n)) * 45;
    std::uniform_real_distribution<float> pos(0, side), step(-60, 60);
    std::vector<RTreeRect> rects;
    for (int i = 0; i < queries; ++i) {
        float x = pos(rng), y = pos(rng), x2 = x + step(rng), y2 = y + step(rng);
        rects.push_back({{std::min(x, x2) - 3, std::min(y, y2) - 3}, {std::max(x, x2) + 3, std::max(y, y2) + 3}});
    }
    long treeHits = 0, scanHits = 0;
    std::vector<double> treeTimes, scanTimes;
    for (int round = 0; round < 7; ++round) {
        Clock::time_point t = Clock::now();
        for (const RTreeRect& r : rects) {
            int hits = 0;
            tree.Search(r, countHit, &hits);
            treeHits += hits;
        }
        treeTimes.push_back(microsSince(t) / queries);
        t = Clock::now();
        for (const RTreeRect& r : rects)
            for (const Box& b : f.boxes) scanHits += rectsOverlap(r, b.Rect());
        scanTimes.push_back(microsSince(t) / queries);
    }
    std::printf("\nsegment-box query over %d boxes (median of 7 x %d queries)\n", n, queries);
    std::printf("  R-tree      %8.3f us/query\n  brute scan  %8.3f us/query   (same hits: %s)\n", median(treeTimes),
                median(scanTimes), treeHits == scanHits ? "yes" : "NO");
}

// Open-set traffic shaped like a search's: every extraction is followed by
// a few insertions whose g + h is the extracted one's plus a little.
struct Traffic {
    std::vector<int> insertsAfter;  // per extraction
    std::vector<double> rise;       // per insertion
};

Traffic trafficLike(int nodes, int steps, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> rise(0, 30);
    Traffic t;
    int left = nodes - 1;
    for (int s = 0; s <= steps && left > 0; ++s) {
        int k = std::min(left, 1 + int(rng() % 3));
        t.insertsAfter.push_back(k);
        left -= k;
    }
    for (int i = 0; i < nodes; ++i) t.rise.push_back(rise(rng));
    return t;
}

template <class Push, class Pop, class Empty> double replay(const Traffic& t, Push push, Pop pop, Empty empty)
{
    Clock::time_point start = Clock::now();
    size_t r = 0;
    push(PathNode{});
    for (int k : t.insertsAfter) {
        if (empty()) break;
        PathNode q = pop();
        for (int i = 0; i < k; ++i) {
            PathNode n = q;
            n.g += t.rise[r++ % t.rise.size()];
            push(n);
        }
    }
    return microsSince(start);
}

void heaps()
{
    std::printf("\nopen set: FibHeap against std::priority_queue, the traffic sizes of the searches above\n");
    std::printf("%-7s %7s %7s %12s %12s\n", "field", "boxes", "nodes", "FibHeap us", "pqueue us");
    auto less = [](const PathNode& a, const PathNode& b) { return a.g + a.h > b.g + b.h; };
    auto compare = [](const PathNode& a, const PathNode& b) {
        double fa = a.g + a.h, fb = b.g + b.h;
        return fa < fb ? -1 : fa > fb ? 1 : 0;
    };
    for (int kind = 0; kind < 2; ++kind)
        for (int n : {100, 1000, 10000}) {
            Field f = kind == 0 ? randomField(n, 1) : mazeField(n, 1);
            SearchFigures s = timeSearch(f, 1);
            Traffic t = trafficLike(s.nodes, s.steps, 7);
            std::vector<double> fib, pq;
            for (int round = 0; round < 15; ++round) {
                FibHeap<PathNode> heap(compare);
                fib.push_back(replay(
                    t, [&](const PathNode& p) { heap.Insert(p); }, [&] { return heap.ExtractMin(); },
                    [&] { return heap.Empty(); }));
                std::priority_queue<PathNode, std::vector<PathNode>, decltype(less)> queue(less);
                pq.push_back(replay(
                    t, [&](const PathNode& p) { queue.push(p); },
                    [&] {
                        PathNode top = queue.top();
                        queue.pop();
                        return top;
                    },
                    [&] { return queue.empty(); }));
            }
            std::printf("%-7s %7d %7d %12.1f %12.1f\n", kind == 0 ? "random" : "maze", n, s.nodes, median(fib),
                        median(pq));
        }
}

// Fills a fresh finder with the field and merges it, `runs` times.
void mergeOnly(int n, uint32_t seed, int runs)
{
    Field f = randomField(n, seed);
    int left = 0;
    for (int run = 0; run < runs; ++run) {
        GeoPathFinder finder{vekString()};
        for (const Box& b : f.boxes) finder.AddBox(b);
        finder.MergeBoxes();
        left = finder.BoxCount();
    }
    std::printf("%d boxes, seed %u: %d left\n", n, seed, left);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "merge") {
        mergeOnly(std::atoi(argv[2]), uint32_t(std::atoi(argv[3])), std::atoi(argv[4]));
        return 0;
    }
    merges();
    if (argc == 2 && std::string(argv[1]) == "merges") return 0;
    searches();
    treeQueries();
    heaps();
    return 0;
}
