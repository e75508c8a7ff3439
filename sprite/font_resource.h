// A bitmap font: a sprite whose first action holds one frame per glyph,
// with a table from 16-bit character codes to glyphs.
#pragma once
#include <SDL.h>
#include <cstdint>
#include "core/containers.h"
#include "sprite/sprite_resource.h"

class KrFontResource : public KrSpriteResource {
public:
    // Reads a font body: the sprite body, u32 first code, u16 font kind,
    // u32 blank code, then (containers of minor version 3 and later) one
    // u16 code per glyph. Null when the body is short or malformed.
    static KrFontResource* Read(SDL_RWops* body, bool pixelsOnDemand);

    int Type() const override { return KR_FONT_RESOURCE; }
    const vekString& TypeName() const override;
    KrFontResource* ToFontResource() override { return this; }

    // The glyph frame of a code. A code the font lacks is entered with the
    // space's glyph when there is one; null when there is none.
    KrFrame* GetGlyph(uint16_t code);
    // The index in action 0 of that glyph (same lookup), or -1.
    int GlyphIndex(uint16_t code);
    // Enters a code (replacing an earlier entry) and appends it to the codes.
    void AddGlyphCode(uint16_t code, uint16_t glyphIndex);
    // The delta y of glyph 0; 0 for a font without glyphs.
    int FontHeight() const;

    // Widths in pixels, up to the terminating 0 or after n characters (a
    // negative n: to the end). 8-bit characters widen as signed values, so
    // bytes 0x80..0xFF are the codes 0xFF80..0xFFFF. A null text is 0 wide.
    int StringWidth(const char* text);
    int StringWidthN(const char* text, int n);
    int StringWidth16(const Uint16* text);
    int StringWidth16N(const Uint16* text, int n);

    uint32_t FirstCode() const { return firstCode; }
    uint16_t FontKind() const { return fontKind; }
    uint32_t BlankCode() const { return blankCode; }
    int32_t SpaceWidth() const { return spaceWidth; }
    const GlSList<uint16_t>& Codes() const { return codes; }

private:
    KrFontResource() = default;
    bool ReadFontPart(SDL_RWops* body);
    int GlyphCount() const;
    int CharacterWidth(uint16_t code);

    uint32_t firstCode = 0;
    uint16_t fontKind = 0;
    uint32_t blankCode = 0;
    GlMap<uint16_t, uint16_t, GlNumberHash<uint16_t>> glyphMap;
    GlSList<uint16_t> codes;
    int32_t spaceWidth = 1;
};
