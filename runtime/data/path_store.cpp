/*
 * Hands out paths by name and owns them as raw pointers in a map until DeleteAll. Get tries the
 * random name first, then the loaded paths, then LoadPath, which looks up the record's position
 * and reads it from the game stream. SetSource has to come before such reads. A failed read leaves
 * no entry, so the next request tries again.
 */
#include "runtime/data/path_store.h"

#include "core/shuffled_random.h"

namespace {

const char* const kRandomPath = "random path";

}  // namespace

void PathStore::SetSource(SDL_RWops* gameStream, const PathIndex* pathIndex)
{
    // Only the pointers are kept, so both objects must outlive the reads made through them.
    stream = gameStream;
    index = pathIndex;
}

Path* PathStore::Find(const vekString& name) const
{
    Path* const* found = paths.Find(name);
    return found ? *found : nullptr;
}

Path* PathStore::Get(const vekString& name, uint32_t seed)
{
    if (name == kRandomPath) return Random(seed);
    if (Path* loaded = Find(name)) return loaded;
    return LoadPath(name);
}

Path* PathStore::LoadPath(const vekString& name)
{
    const uint32_t* offset = index ? index->Find(name) : nullptr;
    if (!offset || !stream) return nullptr;
    int here = SDL_RWseek(stream, 0, RW_SEEK_CUR);
    auto path = std::make_unique<Path>();
    bool read = here >= 0 && SDL_RWseek(stream, int(*offset), RW_SEEK_SET) == int(*offset) && path->Load(stream);
    // The stream goes back to where it stood even after a failed load, so a read in progress
    // around this one can continue.
    if (here >= 0) SDL_RWseek(stream, here, RW_SEEK_SET);
    if (!read) return nullptr;
    Path* entered = path.release();
    paths.Add(name, entered);
    return entered;
}

bool PathStore::Add(std::unique_ptr<Path> path)
{
    if (!path || paths.Find(path->GetName())) return false;
    paths.Add(path->GetName(), path.get());
    // Released only once the entry exists; until then the unique_ptr still owns the path.
    path.release();
    return true;
}

void PathStore::LoadAll()
{
    if (index)
        for (GlMapCursor<vekString, uint32_t, GlStringHash> c(*index); !c.Done(); c.Next())
            if (!Find(c.Key())) LoadPath(c.Key());
}

Path* PathStore::Random(uint32_t seed)
{
    LoadAll();
    if (paths.Count() == 0) return nullptr;
    ShuffledRandom random;
    random.Seed(seed);
    // The empty store was ruled out above, so the divisor is not 0 and the cursor stays inside the
    // map: a draw of 17 with 5 paths gives 2, the third entry.
    uint32_t at = random.Draw() % paths.Count();
    GlMapCursor<vekString, Path*, GlStringHash> c(paths);
    for (; at > 0; --at) c.Next();
    return c.Value();
}

vekString PathStore::NameByIndex(int position) const
{
    if (position < 0) return vekString();
    GlMapCursor<vekString, Path*, GlStringHash> c(paths);
    for (; position > 0 && !c.Done(); --position) c.Next();
    return c.Done() ? vekString() : c.Key();
}

void PathStore::DeleteAll()
{
    for (GlMapCursor<vekString, Path*, GlStringHash> c(paths); !c.Done(); c.Next()) delete c.Value();
    paths.Clear();
}

PathStore& pathStore()
{
    static PathStore store;
    return store;
}

bool loadOldPathRecord(SDL_RWops* stream, uint32_t)
{
    auto path = std::make_unique<Path>();
    if (!path->Load(stream)) return false;
    // A taken name still counts as success, because the record was read through and the stream
    // stands after it.
    pathStore().Add(std::move(path));
    return true;
}
