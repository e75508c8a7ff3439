// Fonts: the glyph codes of both container eras, glyph lookup with the
// space standing in, text widths, and font records read through the factory
// and the vault.
#include "sprite/font_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/vault.h"
#include "tests/sprite/sprite_data.h"
#include "tests/support/font_writer.h"
#include "tests/support/game_writer.h"
#include <gtest/gtest.h>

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

} // namespace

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
        f.codes = {'x', 'y', 'z'}; // not written at minor 2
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
        {"null 16-bit text", font->StringWidth16(nullptr), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.width, c.expected) << c.what;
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
