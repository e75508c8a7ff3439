/*
 * Builds named resources on demand from a container and owns them until they are removed or the
 * vault is destroyed. Loading turns the header's version string into shared reader settings and
 * fills an index of names and stream positions. A lookup tries the registered resources first; on
 * a miss it seeks to the indexed record, has the factory build it and registers the result. One
 * map finds resources by name and type, the other remembers the name each pointer was registered
 * under.
 */
#include "sprite/vault.h"
#include "core/compression.h"
#include "core/le_read.h"
#include "core/reader_settings.h"
#include "sprite/resource_factory.h"
#include <cstring>
#include <vector>

namespace {

// The record type that ends the container.
constexpr uint32_t kEndMarker = 1;

struct ContainerVersion {
    const char* text;
    bool stored;
    bool scrambled;
    int32_t minor;
};

const ContainerVersion kVersions[] = {
    {"2.1.1", true, true, 0}, {"2.1.2", true, true, 2},   {"2.1.3", true, true, 3},   {"2.1.4", true, true, 4},
    {"2.1.5", true, true, 5}, {"2.0.2", false, false, 0}, {"2.0.4", false, false, 0},
};

// A version missing from the table keeps the defaults set first: strings stored, not scrambled,
// minor version 0. "2.1.3" gives scrambled strings and minor version 3.
void applyVersion(vekString& version)
{
    dataStringsStored = true;
    scrambledStrings = false;
    dataFileMinorVersion = 0;
    for (const auto& v : kVersions) {
        if (version == v.text) {
            dataStringsStored = v.stored;
            scrambledStrings = v.scrambled;
            dataFileMinorVersion = v.minor;
            return;
        }
    }
}

bool fail(const char* text)
{
    SDL_SetError("%s", text);
    return false;
}

}  // namespace

// Names that agree in their first 32 characters share a hash for the same type; operator== tells
// them apart. "ab" with type 3 gives 97, then 194 | 98 = 226, then 226 ^ 3 = 225.
uint32_t stResourceInfoHash::Hash(const stResourceInfo& key)
{
    uint32_t h = 0;
    int32_t n = key.name.GetLength() < 32 ? key.name.GetLength() : 32;
    const Uint16* wide = key.name.GetWideBuf();
    const char* narrow = const_cast<vekString&>(key.name).GetCharBuf();
    for (int32_t i = 0; i < n; ++i) h = (h << 1) | (wide && key.name.GetForm() ? wide[i] : widenChar(narrow[i]));
    return h ^ static_cast<uint32_t>(key.type);
}

KrResourceVault::KrResourceVault()
{
    dataFileMinorVersion = 0;
}

KrResourceVault::~KrResourceVault()
{
    for (GlMapCursor<KrResource*, vekString, GlPointerHash<KrResource*>> it(names); !it.Done(); it.Next())
        delete it.Key();
    CloseStream();
}

void KrResourceVault::CloseStream()
{
    if (stream) SDL_RWclose(stream);
    stream = nullptr;
    hasIndex = false;
    index.Clear();
}

// The previous container is closed before the new one is checked, so a failed load leaves no
// index. Resources already built stay registered.
bool KrResourceVault::LoadDataFile(SDL_RWops* in)
{
    CloseStream();
    if (!in) return false;
    char magic[4];
    if (!readBytes(in, magic, 4)) return false;
    const bool full = std::memcmp(magic, "VEKI", 4) == 0;
    if (!full && std::memcmp(magic, "VEKH", 4) != 0) return false;

    dataStringsStored = false;
    vekString version;
    readDataString(in, version);
    applyVersion(version);
    uint32_t unused, dataEnd, count;
    for (int i = 0; i < 3; ++i)
        if (!readU32(in, unused)) return fail("The resource container is truncated");
    stream = in;
    if (!full) return true;

    if (!readU32(in, dataEnd) || !readU32(in, count)) return fail("The resource container is truncated");
    // Each entry takes at least five bytes, which bounds the count.
    const int64_t left = bytesLeft(in);
    // With 100 bytes left, a count of 21 is refused before the loop reads any name.
    if (left < 0 || count > left / 5) {
        // The caller keeps the stream on failure, so it is let go without being closed; otherwise
        // the next CloseStream would close it too.
        stream = nullptr;
        return fail("The resource container's index is larger than the file");
    }
    for (uint32_t i = 0; i < count; ++i) {
        vekString name;
        uint32_t position;
        if (!readDataString(in, name) || !readU32(in, position)) {
            index.Clear();
            stream = nullptr;
            return fail("The resource container's index is truncated");
        }
        name.UpdateHash();
        index.Add(name, position);
    }
    if (SDL_RWseek(in, dataEnd, RW_SEEK_SET) < 0) {
        index.Clear();
        stream = nullptr;
        return fail("The resource container's end lies outside the file");
    }
    hasIndex = true;
    return true;
}

KrResource* KrResourceVault::GetResource(const vekString& name, int type)
{
    stResourceInfo key{name, type};
    key.name.UpdateHash();
    if (KrResource** registered = resources.Find(key)) return *registered;
    return LoadIndexedResource(key);
}

// The index knows names only, so key.type plays no part here: the record itself says which type
// the factory builds.
KrResource* KrResourceVault::LoadIndexedResource(const stResourceInfo& key)
{
    if (!hasIndex) return nullptr;
    uint32_t position;
    if (!index.FindValue(key.name, position)) return nullptr;

    const int back = SDL_RWtell(stream);
    KrResource* built = nullptr;
    uint32_t type, storedSize, size;
    if (SDL_RWseek(stream, position, RW_SEEK_SET) >= 0 && readU32(stream, type) && readU32(stream, storedSize) &&
        readU32(stream, size) && type != kEndMarker) {
        const int64_t left = bytesLeft(stream);
        // Equal sizes mark a raw record, built straight from the stream. With storedSize 40 and
        // size 100, 40 bytes are read and unpacked into a body of 100, which the factory reads
        // through a memory stream.
        if (storedSize == size) {
            if (left >= 0 && size <= left) built = KrResourceFactory::Instance()->Create(type, size, stream, true);
        } else if (left >= 0 && storedSize <= left && size <= kMaxUnpackedSize) {
            std::vector<uint8_t> packed(storedSize);
            std::vector<uint8_t> body;
            if (readBytes(stream, packed.data(), storedSize) &&
                Compression(gameDataVersion).Unpack(size, true, storedSize, packed.data(), body)) {
                SDL_RWops* mem = SDL_RWFromMem(body.data(), static_cast<int>(size));
                if (mem) {
                    built = KrResourceFactory::Instance()->Create(type, size, mem, false);
                    SDL_RWclose(mem);
                }
            }
        }
    }
    // The stream has other readers, so its position is put back whether or not the record could be
    // built.
    SDL_RWseek(stream, back, RW_SEEK_SET);
    return built ? Register(built) : nullptr;
}

// Callers must go on with the returned pointer, as the argument may be deleted. A resource whose
// own type differs from the one asked for misses in GetResource each time, is built again, and is
// swapped here for the first copy.
KrResource* KrResourceVault::Register(KrResource* resource)
{
    stResourceInfo key{resource->Name(), resource->Type()};
    key.name.UpdateHash();
    if (KrResource** registered = resources.Find(key)) {
        delete resource;
        return *registered;
    }
    resources.Add(key, resource);
    names.Add(resource, key.name);
    return resource;
}

void KrResourceVault::AddResource(KrResource* resource)
{
    stResourceInfo key{resource->Name(), resource->Type()};
    key.name.UpdateHash();
    resources.Add(key, resource);
    names.Add(resource, key.name);
}

// Looks the resource up under the name it was registered with, not its present one. An
// unregistered resource is left alone, and the pointer comparison keeps an entry that belongs to
// another resource of the same name and type.
void KrResourceVault::RemoveResource(KrResource* resource)
{
    vekString* name = names.Find(resource);
    if (!name) return;
    stResourceInfo key{*name, resource->Type()};
    KrResource** registered = resources.Find(key);
    if (registered && *registered == resource) resources.Remove(key);
    names.Remove(resource);
    delete resource;
}

const vekString* KrResourceVault::FindResourceName(KrResource* resource) const
{
    return names.Find(resource);
}

// Reaches only what is registered now; a resource built later is not scaled by this call.
void KrResourceVault::CacheScaleAll(int32_t xScale, int32_t yScale)
{
    for (GlMapCursor<KrResource*, vekString, GlPointerHash<KrResource*>> it(names); !it.Done(); it.Next())
        it.Key()->CacheScale(xScale, yScale);
}

void KrResourceVault::FreeScaleCacheAll()
{
    for (GlMapCursor<KrResource*, vekString, GlPointerHash<KrResource*>> it(names); !it.Done(); it.Next())
        it.Key()->FreeScaleCache();
}
