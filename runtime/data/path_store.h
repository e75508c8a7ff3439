// The game's paths by name: read from the game data on first use, kept
// until the game is reset. The main thread owns the store; paths that path
// finding builds for MoveTo belong to their actors and never enter it.
//
// A path read on demand is entered under the name it was asked for, so a
// record whose stored name differs is still read once. The first path of a
// name stays: a later one of the same name is dropped, so a path actors
// follow is never freed under them before DeleteAll.
#pragma once
#include "core/containers.h"
#include "runtime/data/path.h"
#include <SDL.h>
#include <cstdint>
#include <memory>

using PathIndex = GlMap<vekString, uint32_t, GlStringHash>;

class PathStore {
public:
    PathStore() = default;
    PathStore(const PathStore&) = delete;
    PathStore& operator=(const PathStore&) = delete;
    ~PathStore() { DeleteAll(); }

    // Where records are read on demand: the game stream and the path index
    // (absolute record positions by name). Null for either: nothing is read.
    void SetSource(SDL_RWops* stream, const PathIndex* index);

    // The path of that name, read when not loaded yet; "random path" picks
    // one of the game's paths with a generator seeded by `seed` (the game
    // clock). Null when there is no such path or its record is damaged
    // (SDL's error text says why).
    Path* Get(const vekString& name, uint32_t seed);
    Path* Find(const vekString& name) const;
    Path* LoadPath(const vekString& name);
    // Reads every path of the index that is not loaded yet.
    void LoadAll();
    // Enters a path under its own name; false (and the path goes) when the
    // name is taken.
    bool Add(std::unique_ptr<Path> path);

    uint32_t Count() const { return paths.Count(); }
    // The name at that position of the store's order, or the empty name.
    vekString NameByIndex(int index) const;
    void DeleteAll();

private:
    Path* Random(uint32_t seed);

    GlMap<vekString, Path*, GlStringHash> paths;
    SDL_RWops* stream = nullptr;
    const PathIndex* index = nullptr;
};

// The game's path store.
PathStore& pathStore();

// Reads one path record of a definition of version 8 or older into the
// game's store (fits oldDefinitionLoaders.path).
bool loadOldPathRecord(SDL_RWops* stream, uint32_t version);
