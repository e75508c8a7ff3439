// Reading sprite records written by the test-data writer.
#pragma once
#include <SDL.h>
#include <memory>
#include "core/reader_settings.h"
#include "sprite/resources.h"
#include "tools/writer/sprite_writer.h"

// Sets the reader settings the writer's defaults stand for, and restores them.
struct ReaderSettingsScope {
    // These copies are taken before the constructor body overwrites the globals. Scopes can
    // therefore nest, and the destructor also undoes changes made by hand while the scope is
    // alive.
    int32_t minor = dataFileMinorVersion, version = gameDataVersion;
    bool stored = dataStringsStored, scrambled = scrambledStrings;
    explicit ReaderSettingsScope(int minorVersion = 5)
    {
        dataFileMinorVersion = minorVersion;
        gameDataVersion = 0;
        dataStringsStored = false;
        scrambledStrings = false;
    }
    ~ReaderSettingsScope()
    {
        dataFileMinorVersion = minor;
        gameDataVersion = version;
        dataStringsStored = stored;
        scrambledStrings = scrambled;
    }
};

// The stream is closed before returning, so pixels left for later cannot come from it; they need
// KrFrame::containerStream. A record that fails to read gives an empty pointer.
inline std::unique_ptr<KrSpriteResource> readSprite(const Bytes& body, bool pixelsOnDemand = false)
{
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    std::unique_ptr<KrSpriteResource> r(KrSpriteResource::Read(rw, pixelsOnDemand));
    SDL_RWclose(rw);
    return r;
}

// The single action is named "a" and has id 1, which callers use to look it up.
inline SpriteRecord oneFrameSprite(const FrameRecord& f, const std::string& name = "s")
{
    SpriteRecord s;
    s.name = name;
    s.actions.push_back({"a", 1, {f}});
    return s;
}
