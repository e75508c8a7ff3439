// Text boxes: geometry, fit counts, glyph placement against the font's own
// advances, re-setting, scrolling and the horizontal start.
#include "sprite/text_box.h"
#include "sprite/font_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/sprite.h"
#include "tests/sprite/engine_fixture.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/font_writer.h"
#include <numeric>
#include <string>

namespace {

// Sends the record through the writer and the resource factory, so a test font is read from a byte
// stream. When the factory returns nothing the result is a null pointer, which a test can assert
// on.
std::unique_ptr<KrFontResource> makeFont(const FontRecord& record)
{
    ReaderSettingsScope settings;
    const Bytes body = writeFontBody(record);
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    KrResource* r = KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false);
    // The stream reads from body without a copy, so it is closed while that buffer is still in
    // scope.
    SDL_RWclose(rw);
    return std::unique_ptr<KrFontResource>(r ? r->ToFontResource() : nullptr);
}

// ' ' and the letters a..h with uneven advances, 12 high; the space's glyph
// is blank (0 pixels wide).
FontRecord unevenFont(uint16_t kind = 0, const char* action = "NONE")
{
    // Advances and codes run in parallel: index 0 is the space with 6, index 1 is 'a' with 3, and
    // so on to index 8, 'h' with 6. The same index is the glyph's frame number, so both lists must
    // keep the same order and length.
    FontRecord f = fontWithAdvances("uneven", {6, 3, 5, 8, 4, 7, 9, 2, 6}, 12);
    f.codes = {' ', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // Only the frame's width becomes 0; the advance of 6 stays, so the space draws nothing and
    // still moves the pen.
    f.sprite.actions[0].frames[0].width = 0;
    f.sprite.actions[0].name = action;
    f.fontKind = kind;
    return f;
}

// Letters A..Z, every one 10 wide, 12 high.
FontRecord evenFont(uint16_t kind)
{
    FontRecord f = fontWithAdvances("even", std::vector<int32_t>(26, 10), 12, 'A');
    f.fontKind = kind;
    return f;
}

int pixelX(const KrImNode* n)
{
    return n->Transform().x / KR_FIXED_ONE;
}
int pixelY(const KrImNode* n)
{
    return n->Transform().y / KR_FIXED_ONE;
}

// Gives each test a font with uneven advances, so that a glyph placed by a fixed step or a wrong
// neighbour's advance lands at a visibly wrong x.
class TextBoxTest : public EngineTest {
protected:
    // Builds a box with no extra line spacing and adds it to the tree under the default parent.
    // The tests that build one box per case remove it again through Tree()->DeleteNode.
    KrTextBox* Box(KrFontResource* f, int w, int h, void* owner = nullptr, int align = 0)
    {
        auto* box = new KrTextBox(f, w, h, 0, align, owner);
        Tree()->AddNode(box, nullptr);
        return box;
    }
    // The pen's advance for a character of the uneven font: the blank code
    // (the space) moves by the font's space width, a glyph by its delta x.
    int Advance(char c)
    {
        if (c == ' ') return uneven->SpaceWidth();
        const std::string letters = " abcdefgh";
        static const int advances[] = {6, 3, 5, 8, 4, 7, 9, 2, 6};
        // Only the space and a..h may be asked for: another character is not found in letters and
        // has no entry in the table.
        return advances[letters.find(c)];
    }
    // The visible glyphs of a line: (character index, x).
    std::vector<std::pair<int, int>> Shown(KrTextBox* box, int line)
    {
        // Walks the whole text, not just the part that fits. A null sprite is a blank and a hidden
        // one is scrolled out or beyond the width, so both are left out. The x is the glyph's own
        // transform, without the alignment offset, which sits on the line node.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < box->TextLength(line); ++i) {
            KrSprite* s = box->GlyphSprite(line, i);
            if (s && s->Visible()) out.push_back({i, pixelX(s)});
        }
        return out;
    }
    std::unique_ptr<KrFontResource> uneven = makeFont(unevenFont());
};

}  // namespace

// The line height is the font height plus spacing, but at least 1: 12 + 8 gives 20, and 12 - 20
// gives 1. Visible lines are the whole rows in the height, 40 / 12 = 3, and 0 for a negative
// height. A box with more than one visible row holds one line more than it shows; with a single
// row or none the two counts are equal.
TEST_F(TextBoxTest, GeometryFollowsTheFontHeight)
{
    ASSERT_NE(uneven, nullptr);
    auto noHeight = fontWithAdvances("flat", {5}, 0);
    auto flat = makeFont(noHeight);
    FontRecord empty;
    empty.sprite.name = "empty";
    empty.sprite.actions.push_back({"NONE", 0, {}});
    auto glyphless = makeFont(empty);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(glyphless, nullptr);
    struct Case {
        KrFontResource* font;
        int height, spacing, lineHeight, visible, count;
    } cases[] = {
        {uneven.get(), 40, 0, 12, 3, 4},  {uneven.get(), 12, 0, 12, 1, 1},    {uneven.get(), 11, 0, 12, 0, 0},
        {uneven.get(), 40, 8, 20, 2, 3},  {flat.get(), 3, 0, 1, 3, 4},        {glyphless.get(), 2, 0, 1, 2, 3},
        {uneven.get(), -30, 0, 12, 0, 0}, {uneven.get(), 40, -20, 1, 40, 41},
    };
    for (const Case& c : cases) {
        // The box stays outside the tree, as its geometry is settled by the constructor alone.
        KrTextBox box(c.font, 50, c.height, c.spacing, 0);
        EXPECT_EQ(box.LineHeight(), c.lineHeight) << c.height;
        EXPECT_EQ(box.VisibleLines(), c.visible) << c.height;
        EXPECT_EQ(box.LineCount(), c.count) << c.height;
    }
}

// With 10 pixel letters, kind 0 counts whole glyphs: 55 pixels give 5. Kind 1 lets one more in, so
// 50 and 55 both give 6, and a 5 pixel box still gets 1 where kind 0 gets 0. The text's own length
// caps the count, as "ABC" in 50 shows.
TEST_F(TextBoxTest, FitCountsByFontKind)
{
    auto kind0 = makeFont(evenFont(0));
    auto kind1 = makeFont(evenFont(1));
    struct Case {
        KrFontResource* font;
        int width;
        const char* text;
        int fit, shown;
    } cases[] = {
        {kind0.get(), 50, "ABCDEFGH", 5, 5}, {kind1.get(), 50, "ABCDEFGH", 6, 6}, {kind0.get(), 50, "ABC", 3, 3},
        {kind0.get(), 50, "ABCDE", 5, 5},    {kind0.get(), 55, "ABCDEFGH", 5, 5}, {kind1.get(), 55, "ABCDEFGH", 6, 6},
        {kind0.get(), 5, "ABC", 0, 0},       {kind1.get(), 5, "ABC", 1, 1},       {kind0.get(), 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        KrTextBox* box = Box(c.font, c.width, 12);
        box->SetTextLine(c.text, 0);
        EXPECT_EQ(box->FitCount(0), c.fit) << c.text << " in " << c.width;
        EXPECT_EQ(box->LineLength(0), c.shown) << c.text;
        // Counted from the sprites themselves, so a glyph left visible past the fit count would
        // fail here even if LineLength were right.
        int visible = 0;
        for (int i = 0; i < box->TextLength(0); ++i)
            if (box->GlyphSprite(0, i) && box->GlyphSprite(0, i)->Visible()) ++visible;
        EXPECT_EQ(visible, c.shown) << c.text;
        Tree()->DeleteNode(box);
    }
}

// For "ab cahd" the pen stops at 0, 3, 8, 14, 22, 25 and 31 and ends at 35. The space at 8 adds
// its 6 to the pen but no entry to the expected list, so character indices skip from 1 to 3.
TEST_F(TextBoxTest, GlyphsSitAtTheSumOfThePrecedingAdvances)
{
    const std::string text = "ab cahd";
    KrTextBox* box = Box(uneven.get(), 200, 40);
    box->SetTextLine(text.c_str(), 1);
    std::vector<std::pair<int, int>> expected;
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') expected.push_back({int(i), pen});
        pen += Advance(text[i]);
    }
    EXPECT_EQ(Shown(box, 1), expected);
    EXPECT_EQ(box->GlyphSprite(1, 2), nullptr);  // the blank shows nothing
    EXPECT_EQ(box->TextWidth(1), pen);
    ASSERT_NE(box->LineNode(1), nullptr);
    EXPECT_EQ(pixelY(box->LineNode(1)), 12);
    EXPECT_EQ(box->LineNode(1)->ZDepth(), 0x10001);
    EXPECT_EQ(box->GlyphSprite(1, 5)->Frame(), 8);  // 'h' is glyph 8
    EXPECT_EQ(box->GlyphSprite(1, 4)->ZDepth(), 4);
    EXPECT_EQ(box->LineNode(0), nullptr);  // an empty line has no node
}

// "abc" is 16 wide, so in a box of 40 it starts at 0, 12 or 24 for align 0, 1 and 2. In a box of
// 10 the right-aligned line starts at 10 - 16 = -6: the offset uses the full text width, not the
// part that fits, and is not clamped to 0.
TEST_F(TextBoxTest, AlignmentOffsetsTheLineNode)
{
    const int width = 3 + 5 + 8;  // "abc"
    struct Case {
        int align, x;
    } cases[] = {{0, 0}, {1, (40 - width) / 2}, {2, 40 - width}, {2, 10 - width}};
    for (const Case& c : cases) {
        // The expected x of -6 occurs in one case only and marks the one that needs the narrow
        // box.
        const int boxWidth = c.x == 10 - width ? 10 : 40;
        KrTextBox* box = Box(uneven.get(), boxWidth, 12, nullptr, c.align);
        box->SetTextLine("abc", 0);
        ASSERT_NE(box->LineNode(0), nullptr);
        EXPECT_EQ(pixelX(box->LineNode(0)), c.x) << c.align;
        Tree()->DeleteNode(box);
    }
}

TEST_F(TextBoxTest, MissingCodesTakeTheSpaceOrItsWidth)
{
    // With a space glyph a missing code shows as the (blank) space.
    KrTextBox* box = Box(uneven.get(), 200, 12);
    box->SetTextLine("aZb", 0);
    EXPECT_EQ(Shown(box, 0), (std::vector<std::pair<int, int>>{{0, 0}, {2, 3 + 6}}));
    // Without one, nothing shows and the pen moves by the space width.
    auto letters = makeFont(evenFont(0));
    KrTextBox* other = Box(letters.get(), 200, 12);
    // The literal is split because 'B' is a hex digit and would otherwise be read as part of the
    // \xE9 escape.
    other->SetTextLine("A\xE9"
                       "B",
                       0);
    EXPECT_EQ(Shown(other, 0), (std::vector<std::pair<int, int>>{{0, 0}, {2, 10 + letters->SpaceWidth()}}));
}

// The action is named "GLYPHS" here, so the blank has to be recognised by its zero-wide frame. It
// must still move the pen by the space width, putting 'b' at 3 plus that width.
TEST_F(TextBoxTest, AFontWithoutANoneActionTellsBlanksByTheGlyph)
{
    auto font = makeFont(unevenFont(0, "GLYPHS"));
    ASSERT_NE(font, nullptr);
    KrTextBox* box = Box(font.get(), 200, 12);
    box->SetTextLine("a b", 0);
    EXPECT_EQ(Shown(box, 0), (std::vector<std::pair<int, int>>{{0, 0}, {2, 3 + font->SpaceWidth()}}));
}

// Hiding a glyph by hand serves as the probe: a new layout makes it visible again, a skipped one
// leaves it hidden.
TEST_F(TextBoxTest, SettingTheSameTextAgainDoesNothingButHighBytesAlwaysRelayout)
{
    KrTextBox* box = Box(uneven.get(), 200, 12);
    box->SetTextLine("abc", 0);
    box->GlyphSprite(0, 0)->SetVisible(0);
    box->SetTextLine("abc", 0);
    EXPECT_EQ(box->GlyphSprite(0, 0)->Visible(), 0);  // not laid out again
    // Passes the box its own stored text, which must count as unchanged too.
    box->SetTextLine16(box->LineText(0), 0);
    EXPECT_EQ(box->GlyphSprite(0, 0)->Visible(), 0);

    box->SetTextLine("ab\xE9", 0);
    box->GlyphSprite(0, 0)->SetVisible(0);
    box->SetTextLine("ab\xE9", 0);
    EXPECT_EQ(box->GlyphSprite(0, 0)->Visible(), KR_VISIBLE);
    // As a signed byte 0xE9 is -23, which is 0xFFE9 in 16 bits.
    EXPECT_EQ(box->LineText(0)[2], 0xFFE9);  // bytes widen as signed values
}

TEST_F(TextBoxTest, LinesGrowAndNegativeIndicesAreIgnored)
{
    KrTextBox* box = Box(uneven.get(), 200, 40);
    ASSERT_EQ(box->LineCount(), 4);
    box->SetTextLine("a", 7);
    EXPECT_EQ(box->LineCount(), 8);
    EXPECT_EQ(box->TextLength(7), 1);
    EXPECT_EQ(box->LineNode(7), nullptr);  // outside the window
    box->SetTextLine("a", -1);
    EXPECT_EQ(box->LineCount(), 8);
    EXPECT_EQ(box->TextLength(-1), 0);
    EXPECT_EQ(box->LineLength(99), 0);
    EXPECT_EQ(box->LineText(99)[0], 0);
}

// Ten lines with three visible allow a first line of 0 to 7. ScrollDown and ScrollUp return the
// new first line, while PageDown and PageUp return how many lines they moved.
TEST_F(TextBoxTest, ScrollingMovesEveryLineUpARow)
{
    KrTextBox* box = Box(uneven.get(), 200, 36);  // 3 visible, 10 lines
    const char* texts[] = {"a", "b", "c", "d", "e", "f", "g", "h", "ab", "ba"};
    for (int i = 0; i < 10; ++i) box->SetTextLine(texts[i], i);
    EXPECT_EQ(box->ScrollDown(), 1);
    ASSERT_NE(box->LineNode(1), nullptr);
    EXPECT_EQ(pixelY(box->LineNode(1)), 0);
    EXPECT_EQ(pixelY(box->LineNode(3)), 24);
    EXPECT_EQ(box->LineNode(0), nullptr);
    EXPECT_EQ(box->ScrollUp(), 0);
    EXPECT_EQ(box->ScrollUp(), 0);
    EXPECT_EQ(pixelY(box->LineNode(0)), 0);

    int firsts[4], moved[4];
    for (int i = 0; i < 4; ++i) {
        moved[i] = box->PageDown();
        firsts[i] = box->FirstLine();
    }
    // Paging goes 0, 3, 6, 7: the third step is cut to 1 by the limit and the fourth moves
    // nothing.
    EXPECT_EQ(std::vector<int>(moved, moved + 4), (std::vector<int>{3, 3, 1, 0}));
    EXPECT_EQ(std::vector<int>(firsts, firsts + 4), (std::vector<int>{3, 6, 7, 7}));
    EXPECT_EQ(box->ScrollDown(), 7);
    EXPECT_EQ(pixelY(box->LineNode(9)), 24);
    EXPECT_EQ(box->PageUp(), 3);
    EXPECT_EQ(box->PageUp(), 3);
    EXPECT_EQ(box->PageUp(), 1);
    EXPECT_EQ(box->PageUp(), 0);
}

// The start is a character index shared by the lines, not a pixel offset. With start 2, 'c' and
// 'f' move to x 0 and the glyph after each follows at its advance, 8 and 9. "ab" has no character
// left to show until the start returns to 0.
TEST_F(TextBoxTest, TheHorizontalStartShiftsEveryVisibleLine)
{
    KrTextBox* box = Box(uneven.get(), 200, 36);
    box->SetTextLine("abcd", 0);
    box->SetTextLine("hgfe", 1);
    box->SetTextLine("ab", 2);
    box->RelayoutLines(2);
    EXPECT_EQ(Shown(box, 0), (std::vector<std::pair<int, int>>{{2, 0}, {3, Advance('c')}}));
    EXPECT_EQ(Shown(box, 1), (std::vector<std::pair<int, int>>{{2, 0}, {3, Advance('f')}}));
    EXPECT_TRUE(Shown(box, 2).empty());
    box->RelayoutLines(0);
    EXPECT_EQ(Shown(box, 2), (std::vector<std::pair<int, int>>{{0, 0}, {1, Advance('a')}}));
}

// The owner pointer is handed on to each glyph as its user data. Here it is just an address to
// compare, so a plain int will do.
TEST_F(TextBoxTest, GlyphsAreHitTestableOnlyForAnOwnedBox)
{
    int owner = 0;
    KrTextBox* plain = Box(uneven.get(), 200, 12);
    KrTextBox* owned = Box(uneven.get(), 200, 12, &owner);
    plain->SetTextLine("a", 0);
    owned->SetTextLine("a", 0);
    EXPECT_FALSE(plain->GlyphSprite(0, 0)->IsHitTestable());
    EXPECT_TRUE(owned->GlyphSprite(0, 0)->IsHitTestable());
    EXPECT_EQ(owned->GlyphSprite(0, 0)->UserData(), &owner);
}

TEST_F(TextBoxTest, ACloneCarriesTheTextsWithoutOwner)
{
    int owner = 0;
    KrTextBox* box = Box(uneven.get(), 200, 36, &owner);
    box->SetTextLine("abc", 0);
    box->SetTextLine("d", 5);
    KrImNode* node = box->Clone();
    KrTextBox* copy = node->ToTextBox();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LineCount(), 6);
    EXPECT_EQ(copy->TextLength(0), 3);
    EXPECT_EQ(copy->LineText(5)[0], 'd');
    EXPECT_EQ(copy->UserData(), nullptr);
    // The clone is not in the tree until it is added here.
    Tree()->AddNode(copy, nullptr);
    EXPECT_EQ(Shown(copy, 0).size(), 3u);
}
