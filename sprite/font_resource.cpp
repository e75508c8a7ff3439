/*
 * Loads a bitmap font from a stream and turns character codes into glyph frames and text widths.
 * Reading fills the code table and derives the space width from the glyphs; measuring then adds
 * one advance per character through that table. Lookups can themselves grow the table, so they are
 * not const.
 */
#include "sprite/font_resource.h"
#include "core/le_read.h"
#include "core/reader_settings.h"
#include <algorithm>
#include <climits>

namespace {

constexpr uint16_t kSpaceCode = 32;

// Glyph advances come from the font's file, so their sum may leave the int
// range; it stops at the range's ends.
int widthOf(int64_t sum)
{
    return int(std::min<int64_t>(std::max<int64_t>(sum, INT_MIN), INT_MAX));
}

}  // namespace

KrFontResource* KrFontResource::Read(SDL_RWops* body, bool pixelsOnDemand)
{
    std::unique_ptr<KrFontResource> font(new KrFontResource);
    // The sprite body comes first: the font part takes its glyph count from action 0.
    if (!font->ReadBody(body, pixelsOnDemand) || !font->ReadFontPart(body)) {
        SDL_SetError("Font record is damaged");
        return nullptr;
    }
    return font.release();
}

bool KrFontResource::ReadFontPart(SDL_RWops* body)
{
    if (!readU32(body, firstCode) || !readU16(body, fontKind) || !readU32(body, blankCode)) return false;
    const int count = GlyphCount();
    for (int i = 0; i < count; ++i) {
        uint16_t code = uint16_t(firstCode + uint32_t(i));
        // Before minor version 3 the codes run on from the first one: first code 32 gives glyph 5
        // code 37.
        if (dataFileMinorVersion >= 3 && !readU16(body, code)) return false;
        AddGlyphCode(code, uint16_t(i));
    }
    if (count > 0) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) sum += ActionAt(0)->GetFrame(i)->deltaX;
        // The average advance, cut to a whole number: 5, 6 and 8 give 19 / 3 = 6.
        spaceWidth = int32_t(sum / count);
    }
    if (spaceWidth < 1) spaceWidth = 1;
    return true;
}

const vekString& KrFontResource::TypeName() const
{
    static const vekString typeName("Font");
    return typeName;
}

int KrFontResource::GlyphCount() const
{
    KrAction* glyphs = ActionAt(0);
    return glyphs ? glyphs->NumFrames() : 0;
}

void KrFontResource::AddGlyphCode(uint16_t code, uint16_t glyphIndex)
{
    glyphMap.Add(code, glyphIndex);
    codes.PushBack(code);
}

int KrFontResource::GlyphIndex(uint16_t code)
{
    uint16_t index;
    if (!glyphMap.FindValue(code, index)) {
        if (!glyphMap.FindValue(kSpaceCode, index)) return -1;
        // Once entered, the code is found directly next time and is not appended to the codes
        // again.
        AddGlyphCode(code, index);
    }
    // AddGlyphCode takes any index, so it is checked here before action 0 is asked for the frame.
    return index < GlyphCount() ? int(index) : -1;
}

KrFrame* KrFontResource::GetGlyph(uint16_t code)
{
    const int index = GlyphIndex(code);
    return index >= 0 ? ActionAt(0)->GetFrame(index) : nullptr;
}

int KrFontResource::FontHeight() const
{
    return GlyphCount() > 0 ? ActionAt(0)->GetFrame(0)->deltaY : 0;
}

int KrFontResource::CharacterWidth(uint16_t code)
{
    if (code == blankCode) return spaceWidth;
    KrFrame* glyph = GetGlyph(code);
    return glyph ? glyph->deltaX : spaceWidth;
}

int KrFontResource::StringWidth(const char* text)
{
    return StringWidthN(text, -1);
}

int KrFontResource::StringWidthN(const char* text, int n)
{
    int64_t width = 0;
    // Testing i against n before reading text[i] lets n characters stand without a terminator.
    for (int i = 0; text && i != n && text[i]; ++i) width += CharacterWidth(uint16_t(int16_t(int8_t(text[i]))));
    return widthOf(width);
}

int KrFontResource::StringWidth16(const Uint16* text)
{
    return StringWidth16N(text, -1);
}

int KrFontResource::StringWidth16N(const Uint16* text, int n)
{
    int64_t width = 0;
    for (int i = 0; text && i != n && text[i]; ++i) width += CharacterWidth(text[i]);
    // The 64-bit sum is clamped only here, so negative advances still count after a large partial
    // sum.
    return widthOf(width);
}
