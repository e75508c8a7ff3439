/*
 * Reads a named text in the fixed order name, id, text, and creates the resource only after the
 * three reads have succeeded, so a short body leaves no half-filled object.
 */
#include "sprite/text_data_resource.h"
#include "core/le_read.h"
#include "sprite/data_string.h"

KrTextDataResource::KrTextDataResource(const vekString& name, uint32_t id, const vekString& text) : text(text)
{
    SetNameAndId(name, id);
}

KrTextDataResource* KrTextDataResource::Read(SDL_RWops* stream)
{
    vekString name, text;
    uint32_t id;
    if (!readDataString(stream, name) || !readU32(stream, id) || !readDataString(stream, text)) return nullptr;
    return new KrTextDataResource(name, id, text);
}

const vekString& KrTextDataResource::TypeName() const
{
    static const vekString name("TextData");
    return name;
}
