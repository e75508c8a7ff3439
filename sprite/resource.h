// The base of every engine resource: a name, an id, a type number with its
// type name, type queries, and the hooks for scale caches and collision
// maps that sprite resources fill in.
#pragma once
#include "core/string.h"
#include <cstdint>

class KrSpriteResource;
class KrCanvasResource;
class KrFontResource;
class KrBoxResource;
class KrTextDataResource;
class KrBinaryDataResource;
class KrHitMask;
class KrImage;

// Resource type numbers, as the container stores them. Type 1 is the
// container's end marker and has no class.
enum {
    KR_END_MARKER = 1,
    KR_SPRITE_RESOURCE = 2,
    KR_CANVAS_RESOURCE = 4,
    KR_FONT_RESOURCE = 5,
    KR_BOX_RESOURCE = 6,
    KR_TEXTDATA_RESOURCE = 7,
    KR_BINARYDATA_RESOURCE = 8,
};

class KrResource {
public:
    KrResource() = default;
    KrResource(const KrResource&) = delete;
    KrResource& operator=(const KrResource&) = delete;
    virtual ~KrResource() = default;

    virtual int Type() const = 0;
    virtual const vekString& TypeName() const = 0;
    virtual KrSpriteResource* ToSpriteResource() { return nullptr; }
    virtual KrCanvasResource* ToCanvasResource() { return nullptr; }
    virtual KrFontResource* ToFontResource() { return nullptr; }
    virtual KrBoxResource* ToBoxResource() { return nullptr; }
    virtual KrTextDataResource* ToTextDataResource() { return nullptr; }
    virtual KrBinaryDataResource* ToBinaryDataResource() { return nullptr; }
    // Scales are fixed point with 11 fraction bits.
    virtual void CacheScale(int32_t xScale, int32_t yScale) {}
    virtual bool IsScaleCached(int32_t xScale, int32_t yScale) { return false; }
    virtual void FreeScaleCache() {}
    virtual KrHitMask* GetCollisionMap(KrImage* image) { return nullptr; }

    void SetNameAndId(const vekString& name, uint32_t id);
    const vekString& ResourceName() const { return resName; }
    uint32_t ResourceId() const { return resId; }

    // Raised and lowered by the users of a shared resource; the vault does
    // not look at it.
    int32_t refCount = 0;

private:
    vekString resName;
    uint32_t resId = 0;
};
