/*
 * Builds font records from glyph advances and writes them as a sprite body followed by the font's
 * own fields, taking the frames of action 0 as the glyphs.
 */
#include "tools/writer/font_writer.h"
#include "tools/writer/byte_writer.h"

FontRecord fontWithAdvances(const std::string& name, const std::vector<int32_t>& advances, int32_t lineHeight,
                            uint32_t firstCode)
{
    FontRecord font;
    font.sprite.name = name;
    font.sprite.actions.push_back({"NONE", 0, {}});
    for (int32_t advance : advances) {
        FrameRecord glyph;
        glyph.width = advance;
        glyph.height = lineHeight;
        glyph.deltaX = advance;
        glyph.deltaY = lineHeight;
        font.sprite.actions[0].frames.push_back(glyph);
    }
    font.firstCode = firstCode;
    return font;
}

Bytes writeFontBody(const FontRecord& font, const SpriteWriterSettings& settings)
{
    testdata::ByteWriter out;
    out.raw(writeSpriteBody(font.sprite, settings));
    out.u32(font.firstCode);
    out.u16(font.fontKind);
    out.u32(font.blankCode);
    // Also keeps actions[0] below from being read on a font without actions.
    if (settings.minorVersion < 3 || font.sprite.actions.empty()) return out.bytes;
    const size_t glyphs = font.sprite.actions[0].frames.size();
    // Glyphs beyond the end of codes count on from firstCode: with firstCode 32 and no codes,
    // glyph 3 gets 35.
    for (size_t i = 0; i < glyphs; ++i) out.u16(i < font.codes.size() ? font.codes[i] : uint16_t(font.firstCode + i));
    return out.bytes;
}
