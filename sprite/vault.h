// The resource vault: the engine's store of resources by name and type.
//
// LoadDataFile reads only the resource container's header and its index of
// named records; a record is built the first time somebody asks for it.
// The vault owns the container's stream (in a game file it is the game
// file itself, which the game loader and the game-data pack read too) and
// every resource registered in it.
#pragma once
#include "core/containers.h"
#include "core/string.h"
#include "sprite/data_string.h"
#include "sprite/resource.h"
#include <SDL.h>

struct stResourceInfo {
    vekString name;
    int32_t type = 0;
    bool operator==(const stResourceInfo& other) const { return type == other.type && name == other.name; }
};

// h = (h << 1) | c over at most 32 characters, then XOR the type.
struct stResourceInfoHash {
    static uint32_t Hash(const stResourceInfo& key);
};

class KrResourceVault {
public:
    KrResourceVault();
    KrResourceVault(const KrResourceVault&) = delete;
    KrResourceVault& operator=(const KrResourceVault&) = delete;
    virtual ~KrResourceVault();

    // Reads the header and the index from the stream's position. On true
    // the vault owns the stream; on false the caller keeps it.
    bool LoadDataFile(SDL_RWops* stream);

    KrResource* GetResource(const vekString& name, int type);
    KrResource* LoadIndexedResource(const stResourceInfo& key);
    void AddResource(KrResource* resource);
    void RemoveResource(KrResource* resource);
    const vekString* FindResourceName(KrResource* resource) const;

    virtual void CacheScaleAll(int32_t xScale, int32_t yScale);
    virtual void FreeScaleCacheAll();

    // The container's stream while a "VEKI" container is loaded, else null.
    SDL_RWops* Stream() const { return hasIndex ? stream : nullptr; }

private:
    void CloseStream();
    KrResource* Register(KrResource* resource);

    GlMap<vekString, uint32_t, GlStringHash> index;
    SDL_RWops* stream = nullptr;
    bool hasIndex = false;
    GlMap<stResourceInfo, KrResource*, stResourceInfoHash> resources;
    GlMap<KrResource*, vekString, GlPointerHash<KrResource*>> names;
};
