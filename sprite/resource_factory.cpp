#include "sprite/resource_factory.h"
#include "sprite/binary_data_resource.h"
#include "sprite/text_data_resource.h"

KrResourceFactory* KrResourceFactory::Instance()
{
    static KrResourceFactory factory;
    return &factory;
}

void KrResourceFactory::SetSpriteReaders(Reader sprite, Reader font)
{
    spriteReader = sprite;
    fontReader = font;
}

KrResource* KrResourceFactory::Create(uint32_t type, uint32_t size, SDL_RWops* stream)
{
    switch (type) {
    case KR_SPRITE_RESOURCE:
        return spriteReader ? spriteReader(stream, size) : nullptr;
    case KR_FONT_RESOURCE:
        return fontReader ? fontReader(stream, size) : nullptr;
    case KR_TEXTDATA_RESOURCE:
        return KrTextDataResource::Read(stream);
    case KR_BINARYDATA_RESOURCE:
        return KrBinaryDataResource::Read(stream, size);
    default:
        return nullptr;
    }
}
