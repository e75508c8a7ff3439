// A named text from the resource container.
#pragma once
#include "sprite/resource.h"
#include <SDL.h>

class KrTextDataResource : public KrResource {
public:
    KrTextDataResource(const vekString& name, uint32_t id, const vekString& text);
    // Reads the body: name, u32 id, text. Null when the body runs short.
    static KrTextDataResource* Read(SDL_RWops* stream);

    int Type() const override { return KR_TEXTDATA_RESOURCE; }
    const vekString& TypeName() const override;
    KrTextDataResource* ToTextDataResource() override { return this; }

    const vekString& Text() const { return text; }

private:
    vekString text;
};
