/*
 * Turns queued route requests into move keys on a worker thread. Run pops one request, searches it
 * in the finder it names, and passes the result to the sink. Queue, searching flag and generation
 * share one lock; the search holds only the finder's mutex, so new requests can be queued
 * meanwhile. Start must come before any request is served, and Stop joins the thread.
 */
#include "pathfind/path_requests.h"

#include "core/globals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that saturates, and maps NaN to 0.
int32_t truncToInt(double v)
{
    // Only NaN differs from itself; the limits are tested first because casting an out-of-range
    // double is undefined.
    if (!(v == v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

}  // namespace

std::optional<PathResult> ComputeRequestedPath(GeoPathFinder& finder, const PathFinderMessage& request)
{
    finder.moverWidth = float(request.width);
    finder.moverHeight = float(request.height);
    std::vector<PathPoint> points;
    if (!finder.Search(points, float(request.startX), float(request.startY), float(request.goalX),
                       float(request.goalY)))
        return std::nullopt;
    finder.GetPath(points);
    if (points.size() < 2) return std::nullopt;

    int32_t length = 0;
    // The sum is truncated after every segment, so two segments of 1.5 give 1, then 2, not 3.
    for (size_t i = 1; i < points.size(); ++i)
        length = truncToInt(length +
                            std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y));
    int32_t count = int32_t(points.size());
    PathResult result;
    result.actorSerial = request.actorSerial;
    // At least one frame per point: length 100 at speed 3 takes 33 frames, but three points of
    // total length 1 take 3.
    result.frames = std::max({truncToInt(length / request.speed), count, 2});
    for (const PathPoint& p : points)
        result.keys.push_back({truncToInt(p.x - points[0].x), truncToInt(p.y - points[0].y)});
    return result;
}

void PathRequests::RequestPath(const PathFinderMessage& request)
{
    MuteEx hold(pathRequestMutex());
    for (PathFinderMessage& waiting : queue)
        if (waiting.actorSerial == request.actorSerial) {
            // Overwriting in place keeps the actor's turn in the queue.
            waiting = request;
            return;
        }
    queue.push_back(request);
}

void PathRequests::ClearPathRequests()
{
    MuteEx hold(pathRequestMutex());
    queue.clear();
    ++generation;
}

int PathRequests::Pending() const
{
    MuteEx hold(pathRequestMutex());
    return int(queue.size()) + (searching ? 1 : 0);
}

bool PathRequests::Start(Sink resultSink, Timing pauses)
{
    if (thread) return false;
    sink = std::move(resultSink);
    timing = pauses;
    // Set before the thread exists, so the worker reads sink and timing without a lock.
    stopping = false;
    thread = SDL_CreateThread(ThreadMain, this);
    return thread != nullptr;
}

void PathRequests::Stop()
{
    if (!thread) return;
    {
        // Without this lock the notify could fall between the worker's check and its wait, and the
        // pause would run its full time.
        std::lock_guard<std::mutex> hold(pauseLock);
        stopping = true;
    }
    pauseWake.notify_all();
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
}

int PathRequests::ThreadMain(void* self)
{
    static_cast<PathRequests*>(self)->Run();
    return 0;
}

void PathRequests::Pause(uint32_t ms)
{
    std::unique_lock<std::mutex> hold(pauseLock);
    pauseWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void PathRequests::Run()
{
    GeoPathFinder::MarkWorkerThread();
    while (!stopping) {
        PathFinderMessage request;
        uint64_t takenIn = 0;
        bool took = false;
        {
            MuteEx hold(pathRequestMutex());
            if (!queue.empty()) {
                request = queue.front();
                queue.pop_front();
                // Set under the same lock as the pop, so Pending never misses the request in
                // between.
                searching = took = true;
                takenIn = generation;
            }
        }
        if (!took) {
            Pause(timing.idleMs);
            continue;
        }
        std::optional<PathResult> result;
        {
            GeoPathFinder::Lease finder = GeoPathFinder::GetOrCreate(request.finderName);
            if (finder) {
                MuteEx hold(finder->Mutex());
                if (finder->BoxCount() > 0) result = ComputeRequestedPath(*finder, request);
            }
        }
        {
            MuteEx hold(pathRequestMutex());
            searching = false;
            // A clear during the search has raised generation, so the stale result is dropped
            // here.
            if (result && takenIn == generation && sink) sink(std::move(*result));
        }
        Pause(timing.afterRequestMs);
    }
}
