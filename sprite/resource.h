// The base of every engine resource: name, id, a use count, and type queries.
#pragma once
#include <cstdint>
#include "core/string.h"

// Declared only, so that the queries below can return these types without including their headers.
class KrSpriteResource;
class KrCanvasResource;
class KrFontResource;
class KrBoxResource;
class KrTextDataResource;
class KrBinaryDataResource;
class KrImage;
class KrHitMask;

enum {
    KR_SPRITE_RESOURCE = 2,
    KR_CANVAS_RESOURCE = 4,
    KR_FONT_RESOURCE = 5,
    KR_BOX_RESOURCE = 6,
    KR_TEXTDATA_RESOURCE = 7,
    KR_BINARYDATA_RESOURCE = 8,
};

// A kind of resource overrides its own To query; the others keep returning null, so a caller tests
// the result instead of casting.
class KrResource {
public:
    // Virtual, so that deleting through a base pointer runs the derived destructor.
    virtual ~KrResource() = default;
    virtual int Type() const = 0;
    virtual const vekString& TypeName() const = 0;
    virtual KrSpriteResource* ToSpriteResource() { return nullptr; }
    virtual KrCanvasResource* ToCanvasResource() { return nullptr; }
    virtual KrFontResource* ToFontResource() { return nullptr; }
    virtual KrBoxResource* ToBoxResource() { return nullptr; }
    virtual KrTextDataResource* ToTextDataResource() { return nullptr; }
    virtual KrBinaryDataResource* ToBinaryDataResource() { return nullptr; }
    // By default nothing is cached, and IsScaleCached agrees by answering false.
    virtual void CacheScale(int32_t /*xScale*/, int32_t /*yScale*/) {}
    virtual bool IsScaleCached(int32_t /*xScale*/, int32_t /*yScale*/) { return false; }
    virtual void FreeScaleCache() {}
    virtual KrHitMask* GetCollisionMap(KrImage* /*image*/) { return nullptr; }

    void SetNameAndId(const vekString& newName, uint32_t newId)
    {
        name = newName;
        id = newId;
    }
    const vekString& Name() const { return name; }
    uint32_t Id() const { return id; }

    // Starts at 0, and nothing in this class changes it or frees the resource by it: that is up to
    // the holders.
    int32_t refCount = 0;

protected:
    vekString name;
    uint32_t id = 0;
};
