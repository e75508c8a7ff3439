// Fonts: the glyph codes of both container eras, glyph lookup with the
// space standing in, text widths, and font records read through the factory
// and the vault.
#include "sprite/font_resource.h"
#include "sprite/sprite.h"
#include "sprite/resource_factory.h"
#include "sprite/vault.h"
#include "tests/sprite/engine_fixture.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/font_writer.h"
#include "tools/writer/game_writer.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

std::unique_ptr<KrFontResource> readFont(const Bytes& body)
{
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    KrResource* r = KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false);
    SDL_RWclose(rw);
    return std::unique_ptr<KrFontResource>(r ? r->ToFontResource() : nullptr);
}

// ' ' (3 wide), 'A' (7) and 'B' (8): the space width is 18 / 3 = 6.
FontRecord spaceAndTwoLetters()
{
    FontRecord f = fontWithAdvances("letters", {3, 7, 8});
    f.codes = {' ', 'A', 'B'};
    return f;
}

std::vector<uint16_t> codesOf(const KrFontResource& font)
{
    std::vector<uint16_t> out;
    for (auto* n = font.Codes().Head(); n; n = n->next) out.push_back(n->value);
    return out;
}

}  // namespace

TEST(Font, IsASpriteAndAFont)
{
    ReaderSettingsScope settings;
    auto font = readFont(writeFontBody(spaceAndTwoLetters()));
    ASSERT_NE(font, nullptr);
    KrResource* r = font.get();
    EXPECT_EQ(r->Type(), KR_FONT_RESOURCE);
    EXPECT_TRUE(r->TypeName() == "Font");
    EXPECT_EQ(r->ToFontResource(), font.get());
    EXPECT_EQ(r->ToSpriteResource(), static_cast<KrSpriteResource*>(font.get()));
    EXPECT_EQ(r->ToBoxResource(), nullptr);
    EXPECT_EQ(font->NumActions(), 1);
    EXPECT_EQ(font->FontHeight(), 10);

    auto sprite = readSprite(writeSpriteBody(oneFrameSprite(FrameRecord{})));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->ToFontResource(), nullptr);
}

TEST(Font, CodesComeFromTheListOrFromTheFirstCode)
{
    // Minor 2 stores no list: glyph i is first code + i, kept to 16 bits.
    {
        ReaderSettingsScope settings(2);
        FontRecord f = fontWithAdvances("old", {4, 5, 6}, 10, 0xFFFF);
        f.codes = {'x', 'y', 'z'};  // not written at minor 2
        auto font = readFont(writeFontBody(f, {2, false}));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{0xFFFF, 0, 1}));
        EXPECT_EQ(font->GetGlyph(0), font->ActionAt(0)->GetFrame(1));
    }
    {
        ReaderSettingsScope settings(2);
        auto font = readFont(writeFontBody(fontWithAdvances("old", {4, 5}), {2, false}));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetGlyph(33), font->ActionAt(0)->GetFrame(1));
    }
    // Minor 5: the stored list; a code listed twice keeps the later glyph.
    ReaderSettingsScope settings(5);
    std::vector<int32_t> advances(71, 5);
    FontRecord f = fontWithAdvances("new", advances);
    f.codes.assign(71, 'q');
    f.codes[0] = ' ';
    f.codes[70] = 0x00E9;
    auto font = readFont(writeFontBody(f));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Codes().Count(), 71);
    EXPECT_EQ(font->GetGlyph(0x00E9), font->ActionAt(0)->GetFrame(70));
    EXPECT_EQ(font->GetGlyph('q'), font->ActionAt(0)->GetFrame(69));
}

TEST(Font, AMissingCodeTakesTheSpaceGlyphAndIsRemembered)
{
    ReaderSettingsScope settings;
    auto font = readFont(writeFontBody(spaceAndTwoLetters()));
    ASSERT_NE(font, nullptr);
    KrFrame* space = font->ActionAt(0)->GetFrame(0);
    // The 8-bit character 0xE9 is the code 0xFFE9.
    EXPECT_EQ(font->StringWidth("\xE9"), 3);
    EXPECT_EQ(codesOf(*font), (std::vector<uint16_t>{' ', 'A', 'B', 0xFFE9}));
    EXPECT_EQ(font->GetGlyph(0xFFE9), space);
    EXPECT_EQ(font->Codes().Count(), 4);

    // Without a space glyph a missing code has no glyph and measures the space width.
    FontRecord f = fontWithAdvances("nospace", {7, 9});
    f.codes = {'A', 'B'};
    auto bare = readFont(writeFontBody(f));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetGlyph('Z'), nullptr);
    EXPECT_EQ(bare->StringWidth("AZ"), 7 + 8);
    EXPECT_EQ(bare->Codes().Count(), 2);
}

TEST(Font, TextWidths)
{
    ReaderSettingsScope settings;
    auto font = readFont(writeFontBody(spaceAndTwoLetters()));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->SpaceWidth(), 6);
    const Uint16 wide[] = {'A', ' ', 'B', 0};
    // Counted runs without a terminator: nothing past the count is read.
    const std::vector<Uint16> run16 = {'A', 'B'};
    const std::vector<char> run = {'A', 'B'};
    const struct {
        const char* what;
        int width, expected;
    } cases[] = {
        {"two letters", font->StringWidth("AB"), 15},
        // The blank code measures the space width, not the space glyph's advance.
        {"letters around a blank", font->StringWidth("A B"), 21},
        {"first two of three", font->StringWidthN("ABA", 2), 15},
        {"n beyond the text", font->StringWidthN("AB", 9), 15},
        {"n of 0", font->StringWidthN("AB", 0), 0},
        {"null text", font->StringWidth(nullptr), 0},
        {"16-bit codes", font->StringWidth16(wide), 21},
        {"first two 16-bit codes", font->StringWidth16N(wide, 2), 13},
        {"a run of 16-bit codes", font->StringWidth16N(run16.data(), 2), 15},
        {"a run of letters", font->StringWidthN(run.data(), 2), 15},
        {"null 16-bit text", font->StringWidth16(nullptr), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.width, c.expected) << c.what;
}

TEST(Font, AWidthPastTheIntRangeStopsAtItsEnd)
{
    ReaderSettingsScope settings;
    FontRecord f = fontWithAdvances("huge", {INT32_MAX - 5, INT32_MIN + 5});
    f.codes = {'A', 'B'};
    auto font = readFont(writeFontBody(f));
    ASSERT_NE(font, nullptr);
    const Uint16 far[] = {'A', 'A', 0}, back[] = {'B', 'B', 'B', 0};
    EXPECT_EQ(font->StringWidth("AA"), INT32_MAX);
    EXPECT_EQ(font->StringWidth16(far), INT32_MAX);
    EXPECT_EQ(font->StringWidth("BBB"), INT32_MIN);
    EXPECT_EQ(font->StringWidth16(back), INT32_MIN);
    EXPECT_EQ(font->StringWidth("AB"), -1);
}

TEST(Font, SpaceWidthIsTheAverageAdvanceAndAtLeastOne)
{
    ReaderSettingsScope settings;
    const struct {
        std::vector<int32_t> advances;
        int32_t spaceWidth;
    } cases[] = {{{5, 6, 8}, 6}, {{0, 0}, 1}, {{-4, 2}, 1}, {{}, 1}};
    for (const auto& c : cases) {
        auto font = readFont(writeFontBody(fontWithAdvances("f", c.advances)));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->SpaceWidth(), c.spaceWidth) << c.advances.size();
    }
}

TEST(Font, WithoutGlyphsEveryCharacterIsMissing)
{
    ReaderSettingsScope settings;
    FontRecord f;
    f.sprite.name = "empty";
    auto font = readFont(writeFontBody(f));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyph(' '), nullptr);
    EXPECT_EQ(font->FontHeight(), 0);
    EXPECT_EQ(font->SpaceWidth(), 1);
    EXPECT_EQ(font->StringWidth("abc"), 3);
}

TEST(Font, EveryCutOfTheBodyIsRefused)
{
    ReaderSettingsScope settings;
    const Bytes body = writeFontBody(spaceAndTwoLetters());
    for (size_t n = 0; n < body.size(); ++n) {
        Bytes cut(body.begin(), body.begin() + ptrdiff_t(n));
        EXPECT_EQ(readFont(cut), nullptr) << n;
    }
    EXPECT_NE(readFont(body), nullptr);
}

TEST(Font, TheVaultBuildsFontRecordsPackedOrPlain)
{
    using namespace testdata;
    for (bool pack : {false, true}) {
        const Era era;
        ContainerWriter w(era);
        ReaderSettingsScope settings;
        enterDefinitionSettings(era);
        w.add({"letters", KR_FONT_RESOURCE, writeFontBody(spaceAndTwoLetters(), {era.minor(), true}), pack});
        Bytes file = w.build(0);
        SDL_RWops* rw = SDL_RWFromMem(file.data(), int(file.size()));
        KrResourceVault vault;
        ASSERT_TRUE(vault.LoadDataFile(rw));
        enterDefinitionSettings(era);
        const int position = SDL_RWtell(rw);
        KrResource* r = vault.GetResource("letters", KR_FONT_RESOURCE);
        ASSERT_NE(r, nullptr) << pack;
        ASSERT_NE(r->ToFontResource(), nullptr);
        EXPECT_EQ(r->ToFontResource()->StringWidth("A B"), 21);
        EXPECT_EQ(SDL_RWtell(rw), position);
    }
}

namespace {

// Glyphs with pixels: ' ' a 1 x 1 dot, 'A' a 3 x 5 letter risen by one
// row, 'B' a 2 x 3 block moved right by one with a hole.
struct PixelFont {
    struct Glyph {
        uint16_t code;
        SpritePicture picture;
        int32_t offsetX, offsetY, advance;
    };
    std::vector<Glyph> glyphs;
    PixelFont()
    {
        SpritePicture dot(1, 1), a(3, 5), b(2, 3);
        dot.set(0, 0, 0x30, 0x30, 0x30);
        const char* letter[] = {".#.", "#.#", "###", "#.#", "#.#"};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (letter[y][x] == '#') a.set(x, y, 0x00, 0x00, 0xC8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                if (x != 1 || y != 1) b.set(x, y, 0x00, 0xC8, 0x00);
        glyphs = {{' ', dot, 1, 7, 6}, {'A', a, 0, -1, 5}, {'B', b, 1, 0, 3}};
    }
    FontRecord Record() const
    {
        FontRecord f;
        f.sprite.name = "pixels";
        f.sprite.actions.push_back({"NONE", 0, {}});
        for (const Glyph& g : glyphs) {
            FrameRecord frame = frameFromPicture(g.picture, g.offsetX, g.offsetY);
            frame.deltaX = g.advance;
            frame.deltaY = 9;
            f.sprite.actions[0].frames.push_back(frame);
            f.codes.push_back(g.code);
        }
        return f;
    }
};

class FontDrawing : public EngineTest {
protected:
    // Lays a text out from the pen as the font's users do: the blank code
    // moves the pen by the space width, every other code shows its glyph
    // (a missing one the space's) at the pen and moves it by its advance.
    // Each glyph is a sprite in the engine's tree.
    int Lay(const char* text, int x, int y)
    {
        KrAction* glyphs = font->ActionAt(0);
        for (const char* c = text; *c; ++c) {
            const uint16_t code = uint16_t(int16_t(int8_t(*c)));
            KrFrame* glyph = code == font->BlankCode() ? nullptr : font->GetGlyph(code);
            if (!glyph) {
                x += font->SpaceWidth();
                continue;
            }
            int index = 0;
            while (glyphs->GetFrame(index) != glyph) ++index;
            KrSprite* s = new KrSprite(font.get());
            s->SetFrame(index);
            s->SetPos(x * 2048, y * 2048);
            Tree()->AddNode(s, nullptr);
            x += glyph->deltaX;
        }
        return x;
    }
    std::unique_ptr<KrFontResource> font;
};

}  // namespace

TEST_F(FontDrawing, GlyphsOfATextLandPixelByPixel)
{
    ReaderSettingsScope settings;
    const PixelFont pf;
    font = readFont(writeFontBody(pf.Record()));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->SpaceWidth(), (6 + 5 + 3) / 3);
    // 'A' at 2, 'B' at 2 + 5, the blank moves by the space width 4, 'A' at
    // 14, and '?', which the font lacks, shows the space's dot at 19.
    const int end = Lay("AB A?", 2, 10);
    EXPECT_EQ(end, 25);
    EXPECT_EQ(font->StringWidth("AB A?"), end - 2);
    engine->Draw();

    const struct {
        int glyph, x;
    } placed[] = {{1, 2}, {2, 7}, {1, 14}, {0, 19}};
    std::vector<uint32_t> expected(64 * 48, 0);
    for (const auto& p : placed) {
        const PixelFont::Glyph& g = pf.glyphs[size_t(p.glyph)];
        for (int y = 0; y < g.picture.height; ++y)
            for (int x = 0; x < g.picture.width; ++x) {
                const uint8_t* c = g.picture.at(x, y);
                if (c[3])
                    expected[size_t(10 + g.offsetY + y) * 64 + size_t(p.x + g.offsetX + x)] =
                        uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
            }
    }
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (Rgb(x, y) != expected[size_t(y) * 64 + size_t(x)] && ++wrong < 10)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << Rgb(x, y) << " not "
                              << expected[size_t(y) * 64 + size_t(x)];
    EXPECT_EQ(wrong, 0);
    // The missing code was entered with the space's glyph.
    EXPECT_EQ(font->GetGlyph('?'), font->GetGlyph(' '));
}
