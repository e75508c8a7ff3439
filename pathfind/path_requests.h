// Path requests and the path worker thread.
//
// The main thread queues at most one request per actor (a newer request for
// an actor still waiting overwrites it). The worker takes the first request
// out of the queue under the queue lock, so the request it searches is its
// own copy: a newer request for the same actor waits in the queue and is
// searched after it. ClearPathRequests drops the waiting requests and any
// result of a search already running: once it returns, no result of an
// earlier request is handed on.
//
// Results go to the sink on the worker thread, under the queue lock
// (pathRequestMutex(); lock order: that lock, then whatever the sink
// takes). The sink posts the route to its actor as a deferred message; the
// main thread applies it only if the actor serial still names a live actor.
#pragma once
#include "core/string.h"
#include "pathfind/geo_path_finder.h"
#include <SDL.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The deferred-message code of a finished route.
constexpr int32_t pathResultMessageCode = 123466;

struct PathFinderMessage {
    uint32_t actorSerial = 0;       // the actor to move
    vekString finderName;           // the obstacle actor's name
    double startX = 0, startY = 0;  // relative to the world root
    double goalX = 0, goalY = 0;
    double width = 0, height = 0;  // the actor's size
    double speed = 1;              // pixels per frame
};

// A finished route, to become the actor's move path: keys relative to the
// route's first point, spread over `frames` frames by length, tension 0.
struct PathResult {
    struct Key {
        int32_t x, y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y; }
    };
    uint32_t actorSerial = 0;
    int32_t frames = 0;
    std::vector<Key> keys;
};

// Searches the request's route in `finder` (whose mutex the caller holds).
// No result for a route of fewer than two points.
std::optional<PathResult> ComputeRequestedPath(GeoPathFinder& finder, const PathFinderMessage& request);

// The worker's pauses: after each request, and while the queue is empty.
struct PathWorkerTiming {
    uint32_t afterRequestMs = 10;
    uint32_t idleMs = 100;
};

class PathRequests {
public:
    using Sink = std::function<void(PathResult&&)>;
    using Timing = PathWorkerTiming;

    PathRequests() = default;
    PathRequests(const PathRequests&) = delete;
    PathRequests& operator=(const PathRequests&) = delete;
    ~PathRequests() { Stop(); }

    void RequestPath(const PathFinderMessage& request);
    void ClearPathRequests();
    // Requests waiting plus the one being searched.
    int Pending() const;

    // Starts the worker; false when it could not be started or already runs.
    bool Start(Sink sink, Timing timing = Timing());
    // Tells the worker to stop and waits for it; the search under way ends
    // first. Safe to call when not started.
    void Stop();

private:
    static int ThreadMain(void* self);
    void Run();
    void Pause(uint32_t ms);

    // Guarded by pathRequestMutex().
    std::deque<PathFinderMessage> queue;
    bool searching = false;
    uint64_t generation = 0;

    Sink sink;
    Timing timing;
    SDL_Thread* thread = nullptr;
    std::atomic<bool> stopping{false};
    std::mutex pauseLock;
    std::condition_variable pauseWake;
};
