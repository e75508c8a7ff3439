/*
 * Picks the reader for a container record by its type number and returns what that reader builds,
 * or null for an unknown type. The one shared instance holds no state.
 */
#include "sprite/resource_factory.h"
#include "sprite/binary_data_resource.h"
#include "sprite/font_resource.h"
#include "sprite/sprite_resource.h"
#include "sprite/text_data_resource.h"

KrResourceFactory* KrResourceFactory::Instance()
{
    static KrResourceFactory factory;
    return &factory;
}

KrResource* KrResourceFactory::Create(uint32_t type, uint32_t size, SDL_RWops* stream, bool bodyIsContainer)
{
    switch (type) {
    case KR_SPRITE_RESOURCE: return KrSpriteResource::Read(stream, bodyIsContainer);
    case KR_FONT_RESOURCE: return KrFontResource::Read(stream, bodyIsContainer);
    case KR_TEXTDATA_RESOURCE: return KrTextDataResource::Read(stream);
    // Of the four readers only this one is passed the body's size.
    case KR_BINARYDATA_RESOURCE: return KrBinaryDataResource::Read(stream, size);
    default: return nullptr;
    }
}
