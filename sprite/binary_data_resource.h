// A named block of bytes from the resource container (the game's window
// icon, for one).
#pragma once
#include "sprite/resource.h"
#include <SDL.h>
#include <vector>

class KrBinaryDataResource : public KrResource {
public:
    KrBinaryDataResource(const vekString& name, uint32_t id, std::vector<uint8_t> data);
    // Reads the body: name, u32 id, u32 length, the bytes. The length must
    // fit in the body's size; null when it does not or the body runs short.
    static KrBinaryDataResource* Read(SDL_RWops* stream, uint32_t bodySize);

    int Type() const override { return KR_BINARYDATA_RESOURCE; }
    const vekString& TypeName() const override;
    KrBinaryDataResource* ToBinaryDataResource() override { return this; }

    uint32_t Length() const { return static_cast<uint32_t>(data.size()); }
    const uint8_t* Data() const { return data.data(); }

private:
    std::vector<uint8_t> data;
};
