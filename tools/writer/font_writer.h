// Test game data: font records, a sprite body whose first action holds the
// glyphs, followed by the font's own fields.
#pragma once
#include <cstdint>
#include <vector>
#include "tools/writer/sprite_writer.h"

struct FontRecord {
    SpriteRecord sprite;  // action 0 holds one frame per glyph
    uint32_t firstCode = 32;
    uint16_t fontKind = 0;
    uint32_t blankCode = 32;
    // One code per glyph, stored by containers of minor version 3 and
    // later; empty: first code + glyph index.
    std::vector<uint16_t> codes;
};

// A font of glyphs without pixels, one per advance, all lineHeight high,
// in an action named "NONE".
FontRecord fontWithAdvances(const std::string& name, const std::vector<int32_t>& advances, int32_t lineHeight = 10,
                            uint32_t firstCode = 32);

// The font body (type 5) as a record body.
Bytes writeFontBody(const FontRecord& font, const SpriteWriterSettings& settings = {});
