// The map of finders by obstacle name, and the leases that keep a finder
// alive while another thread uses it.
//
// One registry lock guards the map and every finder's lease count. A finder
// leaves the map and is destroyed under that lock only once its count is
// zero; since a lease is only ever taken through the map, nothing can reach
// a finder that is being destroyed. The search holds a lease for its whole
// length, so the finder's mutex is never held when it is destroyed.
#include "core/gl_hash.h"
#include "core/gl_map.h"
#include "pathfind/geo_path_finder.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace {

using FinderMap = GlMap<vekString, GeoPathFinder*, GlStringHash>;

struct Registry {
    // Recursive: a purge may run inside an allocation made under the lock.
    std::recursive_mutex lock;
    std::condition_variable_any released;
    FinderMap map{64};
};

// Made on first use and never destroyed, like the other process-wide locks.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

thread_local bool onPathWorker = false;
// Leases alive on this thread: a thread that holds one must not wait for
// every lease to go.
thread_local int leasesHere = 0;

std::vector<GeoPathFinder*> takeAll(FinderMap& map)
{
    std::vector<GeoPathFinder*> all;
    for (GlMapCursor<vekString, GeoPathFinder*, GlStringHash> c(map); !c.Done(); c.Next())
        all.push_back(c.Current()->value);
    return all;
}

}  // namespace

GeoPathFinder::Lease& GeoPathFinder::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        Lease old(std::move(*this));
        finder = other.finder;
        other.finder = nullptr;
    }
    return *this;
}

GeoPathFinder::Lease::~Lease()
{
    if (!finder) return;
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    --leasesHere;
    if (--finder->users == 0) r.released.notify_all();
}

GeoPathFinder::Lease GeoPathFinder::GetOrCreate(const vekString& name)
{
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    GeoPathFinder* finder = nullptr;
    if (!r.map.FindValue(name, finder)) {
        finder = new (std::nothrow) GeoPathFinder(name);
        if (!finder) return Lease();
        if (!finder->mutex || !r.map.Add(name, finder)) {
            delete finder;
            return Lease();
        }
    }
    ++finder->users;
    ++leasesHere;
    return Lease(finder);
}

void GeoPathFinder::DestroyAll()
{
    if (onPathWorker) return;
    if (leasesHere > 0) {
        // Waiting would wait for this thread itself.
        PurgeUnused();
        return;
    }
    Registry& r = registry();
    std::unique_lock<std::recursive_mutex> hold(r.lock);
    std::vector<GeoPathFinder*> all = takeAll(r.map);
    r.map.Clear();
    for (GeoPathFinder* finder : all) {
        r.released.wait(hold, [finder] { return finder->users == 0; });
        delete finder;
    }
}

void GeoPathFinder::PurgeUnused()
{
    if (onPathWorker) return;
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    for (GeoPathFinder* finder : takeAll(r.map)) {
        if (finder->users > 0) continue;
        r.map.Remove(finder->name);
        delete finder;
    }
}

int GeoPathFinder::FinderCount()
{
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    return int(r.map.Count());
}

void GeoPathFinder::MarkWorkerThread()
{
    onPathWorker = true;
}
