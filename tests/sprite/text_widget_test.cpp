// Text widgets: the children they build, typing and the editing keys,
// horizontal scrolling, line splitting, the brace re-indent, mouse
// placement with double clicks, and when they take input at all.
#include "sprite/box.h"
#include "sprite/font_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/sprite.h"
#include "sprite/text_box.h"
#include "sprite/text_widget.h"
#include "sprite/widget_dispatcher.h"
#include "tests/sprite/engine_fixture.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/font_writer.h"
#include <string>

namespace {

// ' ' (blank), '{', '}' and a..z, every glyph 10 wide and 12 high.
std::unique_ptr<KrFontResource> tenPixelFont()
{
    ReaderSettingsScope settings;
    // 29 advances match the 3 codes below plus the 26 letters. With every advance at 10, a column
    // is simply x / 10 in the tests.
    FontRecord f = fontWithAdvances("ten", std::vector<int32_t>(29, 10), 12);
    f.codes = {' ', '{', '}'};
    for (char c = 'a'; c <= 'z'; ++c) f.codes.push_back(uint16_t(c));
    // The space keeps its advance of 10 but has no pixels, so it counts as blank.
    f.sprite.actions[0].frames[0].width = 0;
    const Bytes body = writeFontBody(f);
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    KrResource* r = KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false);
    SDL_RWclose(rw);
    return std::unique_ptr<KrFontResource>(r->ToFontResource());
}

// Zeroes the event first, so no modifier is set. A unicode of 0 stands for a key that yields no
// character, such as F1 or an arrow.
SDL_Event keyDown(SDLKey sym, Uint16 unicode = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    return e;
}

// Letter key symbols equal their ASCII codes, so a cast is enough. Braces have no symbol of their
// own and both borrow the bracket key; the widget inserts the unicode value, so the shared symbol
// does not matter.
SDL_Event typed(char c)
{
    return keyDown(c == '{' || c == '}' ? SDLK_LEFTBRACKET : SDLKey(c), Uint16(c));
}

// Records each event's number and first data value in the order they arrive; the second value is
// dropped.
struct Events : IKrWidgetListener {
    std::vector<std::pair<uint32_t, intptr_t>> heard;
    bool HandleWidgetEvent(KrWidget*, uint32_t event, intptr_t data1, intptr_t) override
    {
        heard.push_back({event, data1});
        return false;
    }
    std::vector<uint32_t> Kinds() const
    {
        std::vector<uint32_t> out;
        for (auto& h : heard) out.push_back(h.first);
        return out;
    }
};

// Time stands still unless a test adds to it, which makes single and double clicks repeatable. It
// is not reset between tests and only moves forward.
Uint32 fakeNow = 10000;
Uint32 fakeClock()
{
    return fakeNow;
}
// Read by the host callbacks at each call, so a test can flip them while a widget exists. SetUp
// puts both back to true.
bool gameRuns = true;
bool ownerMayAct = true;

// Runs the widgets against a fake host: clock, game state and the owner's permission come from the
// globals above. The fixture owns the font and the listener, while fields hold plain pointers to
// them.
class TextWidgetTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The host is global and must be in place before a field is built, since construction
        // already depends on whether the game runs.
        krTextWidgetHost.clock = fakeClock;
        krTextWidgetHost.gameRuns = [] { return gameRuns; };
        krTextWidgetHost.canReceiveInput = [](void*) { return ownerMayAct; };
        gameRuns = ownerMayAct = true;
    }
    void TearDown() override
    {
        // The base class tears down first, while the fake host is still installed; then a fresh
        // host keeps these callbacks from reaching other tests.
        EngineTest::TearDown();
        krTextWidgetHost = KrTextWidgetHost();
    }
    // Makes a field of whole 12 pixel rows; more than one row makes it multi-line. It asks for
    // focus, so the field added last has it. The listener is attached after the field joins the
    // tree, and the walk then brings the transforms up to date.
    KrTextWidget* Field(int width, int lines, bool editable = true, void* owner = &ownerActor, bool bordered = false)
    {
        KrTextWidgetSettings s;
        s.bordered = bordered;
        s.font = font.get();
        s.width = width;
        s.height = 12 * lines;
        s.multiLine = lines > 1;
        s.editable = editable;
        s.takesFocus = true;
        auto* w = new KrTextWidget(s, owner);
        Tree()->AddNode(w, nullptr);
        w->AddListener(&events);
        Tree()->Walk();
        return w;
    }
    static std::string Line(KrTextWidget* w, int line)
    {
        vekString text;
        w->GetLineText(line, text);
        return text.GetCharBuf();
    }
    void Type(KrTextWidget* w, const std::string& text)
    {
        for (char c : text) w->KeyEvent(typed(c));
    }
    // Single clicks at (x, y), each far from the one before, and where the
    // cursor lands.
    struct ClickCase {
        // x and y are pixels inside the widget, line and column the expected cursor position.
        int x, y, line, column;
    };
    template <size_t N> static void ExpectClicksPlaceTheCursor(KrTextWidget* w, const ClickCase (&cases)[N])
    {
        for (const ClickCase& c : cases) {
            // A second between presses keeps a case from pairing with the one before as a double
            // click.
            fakeNow += 1000;
            w->MouseClick(1, c.x, c.y);
            w->MouseClick(0, c.x, c.y);
            EXPECT_EQ(w->CursorLine(), c.line) << c.x << "," << c.y;
            EXPECT_EQ(w->CursorColumn(), c.column) << c.x << "," << c.y;
        }
    }
    void Set(KrTextWidget* w, const std::vector<std::string>& lines)
    {
        for (size_t i = 0; i < lines.size(); ++i) w->SetLineText(int(i), lines[i].c_str());
    }
    std::unique_ptr<KrFontResource> font = tenPixelFont();
    Events events;
    static int ownerActor;
};
int TextWidgetTest::ownerActor = 0;

}  // namespace

// A bordered field of 40 x 20 loses a pixel on each side, so the text box is 38 wide. Its height
// is cut to one 12 pixel row, centred at (20 - 12) / 2 = 4. The bevel's edge 3 lies on the last
// pixel column, 39.
TEST_F(TextWidgetTest, BuildsItsChildren)
{
    KrTextWidgetSettings s;
    s.font = font.get();
    s.width = 40;
    s.height = 20;
    s.bordered = true;
    s.editable = true;
    s.plateColour = 0x01000000;
    auto* w = new KrTextWidget(s, &ownerActor);
    Tree()->AddNode(w, nullptr);
    ASSERT_NE(w->Holder(), nullptr);
    ASSERT_NE(w->PlateBox(), nullptr);  // alpha 1: a plate that only catches clicks
    EXPECT_EQ(w->PlateBox()->BoxResource()->Width(), 40);
    KrTextBox* box = w->TextBox();
    EXPECT_EQ(box->Width(), 38);
    EXPECT_EQ(box->Height(), 12);
    EXPECT_EQ(box->Transform().x, 1 * KR_FIXED_ONE);
    EXPECT_EQ(box->Transform().y, (20 - 12) / 2 * KR_FIXED_ONE);
    ASSERT_NE(w->Bevel(), nullptr);
    EXPECT_EQ(w->Bevel()->Edge(3)->Transform().x, 39 * KR_FIXED_ONE);
    EXPECT_EQ(w->Settings().cursorColour, 0xFF000000u);  // 0 is opaque black
    ASSERT_NE(w->CursorBox(), nullptr);
    EXPECT_EQ(w->CursorBox()->ZDepth(), 0x10200);
    // The cursor hangs under the text box, so its position is relative to the text and not to the
    // widget.
    EXPECT_EQ(w->CursorBox()->Parent(), box);
    EXPECT_EQ(w->CursorBox()->Visible(), 0);  // until it has focus
    EXPECT_EQ(KrWidgetDispatcher::Instance()->KeyWidgetCount(), 1);

    // Without a plate flag a plain text has no plate and takes no keys.
    KrTextWidget* plain = Field(40, 1, false);
    EXPECT_EQ(plain->PlateBox(), nullptr);
    EXPECT_EQ(plain->CursorBox(), nullptr);
    EXPECT_TRUE(plain->KeyEvent(typed('a')));  // swallowed
    EXPECT_EQ(Line(plain, 0), "");
}

TEST_F(TextWidgetTest, TypingIntoAnEmptyField)
{
    KrTextWidget* w = Field(100, 1);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->Focused(), w);
    EXPECT_EQ(w->CursorBox()->Visible(), KR_VISIBLE);
    // Drops whatever getting focus may have reported, so the count below covers the typed key
    // alone.
    events.heard.clear();
    EXPECT_TRUE(w->KeyEvent(typed('q')));
    EXPECT_EQ(Line(w, 0), "q");
    EXPECT_EQ(w->CursorColumn(), 1);
    EXPECT_EQ(w->CursorBox()->Transform().x, 10 * KR_FIXED_ONE);
    ASSERT_EQ(events.heard.size(), 1u);
    // Event 100 carries the key symbol, not the character, as its first value.
    EXPECT_EQ(events.heard[0], (std::pair<uint32_t, intptr_t>{100, SDLK_q}));
    // Control characters and keys without a character are left to others.
    EXPECT_FALSE(w->KeyEvent(keyDown(SDLK_c, 3)));
    EXPECT_FALSE(w->KeyEvent(keyDown(SDLK_F1)));
    EXPECT_FALSE(w->KeyEvent(keyDown(SDLK_UP)));  // single line
    EXPECT_EQ(Line(w, 0), "q");
}

// Three glyphs fit into 30 pixels. The cursor column counts from the horizontal start, so the
// place in the text is start + column: after "abcd" it is 1 + 3 = 4.
TEST_F(TextWidgetTest, ANarrowFieldScrollsAsItFills)
{
    KrTextWidget* w = Field(30, 1);
    Type(w, "abc");
    EXPECT_EQ(w->TextBox()->HorizontalStart(), 0);
    Type(w, "d");
    EXPECT_EQ(w->TextBox()->HorizontalStart(), 1);
    // Glyphs are indexed by character, so scrolling hides glyph 0 and does not renumber the rest.
    EXPECT_EQ(w->TextBox()->GlyphSprite(0, 0)->Visible(), 0);
    EXPECT_EQ(Line(w, 0), "abcd");
    w->KeyEvent(keyDown(SDLK_HOME));
    EXPECT_EQ(w->TextBox()->HorizontalStart(), 0);
    EXPECT_EQ(w->CursorColumn(), 0);
    EXPECT_EQ(w->TextBox()->GlyphSprite(0, 0)->Visible(), KR_VISIBLE);
    w->KeyEvent(keyDown(SDLK_END));
    EXPECT_EQ(w->TextBox()->HorizontalStart(), 1);
    EXPECT_EQ(w->CursorColumn(), 3);
    w->KeyEvent(keyDown(SDLK_BACKSPACE));
    EXPECT_EQ(Line(w, 0), "abc");
    // Backspace left the cursor at column 2 with start 1. LEFT uses up the columns first and moves
    // the start only from column 0; DELETE then removes the 'b' at index 1.
    struct Step {
        SDLKey key;
        int column, start;
    } steps[] = {{SDLK_LEFT, 1, 1}, {SDLK_LEFT, 0, 1}, {SDLK_LEFT, 0, 0}, {SDLK_RIGHT, 1, 0}, {SDLK_DELETE, 1, 0}};
    for (const Step& s : steps) {
        w->KeyEvent(keyDown(s.key));
        EXPECT_EQ(w->CursorColumn(), s.column) << s.key;
        EXPECT_EQ(w->TextBox()->HorizontalStart(), s.start) << s.key;
    }
    EXPECT_EQ(Line(w, 0), "ac");
}

TEST_F(TextWidgetTest, BackspaceAndDeleteOnEmptyLinesMoveTheRestUp)
{
    KrTextWidget* w = Field(100, 3);
    Set(w, {"ab", "", "cd", "ef"});
    w->KeyEvent(keyDown(SDLK_DOWN));
    w->KeyEvent(keyDown(SDLK_BACKSPACE));
    EXPECT_EQ(w->CursorLine(), 1);
    EXPECT_EQ(Line(w, 1), "cd");
    EXPECT_EQ(Line(w, 2), "ef");
    EXPECT_EQ(Line(w, 3), "");
    // The last character deleted: the line goes too.
    w->KeyEvent(keyDown(SDLK_UP));
    w->KeyEvent(keyDown(SDLK_HOME));
    w->KeyEvent(keyDown(SDLK_DELETE));
    w->KeyEvent(keyDown(SDLK_DELETE));
    EXPECT_EQ(Line(w, 0), "cd");
}

TEST_F(TextWidgetTest, ALineWiderThanTheFieldKeepsItsTextOnDelete)
{
    // 5 pixels wide: no glyph fits, so no character shows, yet the line
    // holds text that must not be overwritten by the next line.
    KrTextWidget* w = Field(5, 2);
    Set(w, {"ab", "cd"});
    // LineLength counts shown characters and is 0 here, so it cannot tell whether a line is empty.
    EXPECT_EQ(w->TextBox()->LineLength(0), 0);
    w->KeyEvent(keyDown(SDLK_DELETE));
    w->KeyEvent(keyDown(SDLK_BACKSPACE));
    EXPECT_EQ(Line(w, 0), "ab");
    EXPECT_EQ(Line(w, 1), "cd");
}

// UP, HOME and RIGHT put the cursor between 'a' and 'b'. The split pushes "cd" down a line instead
// of overwriting it, and the cursor goes to the start of the new line. The listener must hear
// event 1 before 101.
TEST_F(TextWidgetTest, ReturnSplitsTheLineAtTheCursor)
{
    KrTextWidget* w = Field(100, 3);
    Set(w, {"ab", "cd"});
    w->KeyEvent(keyDown(SDLK_UP));
    w->KeyEvent(keyDown(SDLK_HOME));
    w->KeyEvent(keyDown(SDLK_RIGHT));
    events.heard.clear();
    w->KeyEvent(keyDown(SDLK_RETURN));
    EXPECT_EQ(Line(w, 0), "a");
    EXPECT_EQ(Line(w, 1), "b");
    EXPECT_EQ(Line(w, 2), "cd");
    EXPECT_EQ(w->CursorLine(), 1);
    EXPECT_EQ(w->CursorColumn(), 0);
    EXPECT_EQ(events.Kinds(), (std::vector<uint32_t>{1, 101}));
    // A single line only reports Return.
    KrTextWidget* single = Field(100, 1);
    Type(single, "ab");
    // Puts the cursor inside the text, where a split would change the line.
    single->KeyEvent(keyDown(SDLK_LEFT));
    single->KeyEvent(keyDown(SDLK_RETURN));
    EXPECT_EQ(Line(single, 0), "ab");
}

TEST_F(TextWidgetTest, ReturnOnTheLastVisibleRowScrolls)
{
    KrTextWidget* w = Field(100, 2);  // 2 visible, 3 lines
    Set(w, {"a", "b", "c"});
    w->KeyEvent(keyDown(SDLK_DOWN));
    w->KeyEvent(keyDown(SDLK_RETURN));
    EXPECT_EQ(w->TextBox()->FirstLine(), 1);
    EXPECT_EQ(w->CursorRow(), 1);
    EXPECT_EQ(w->CursorLine(), 2);
    EXPECT_EQ(Line(w, 1), "b");
    EXPECT_EQ(Line(w, 2), "");
    EXPECT_EQ(Line(w, 3), "c");
}

// The line is six blanks when the brace is typed at its end. The indent shrinks to the 3 blanks of
// the opening brace's line, so the cursor ends at column 4 instead of 7.
TEST_F(TextWidgetTest, AClosingBraceLinesUpUnderItsOpeningOne)
{
    KrTextWidget* w = Field(200, 4);
    Set(w, {"   {", "   { }", "      "});
    w->KeyEvent(keyDown(SDLK_DOWN));
    w->KeyEvent(keyDown(SDLK_DOWN));
    w->KeyEvent(keyDown(SDLK_END));
    Type(w, "}");
    EXPECT_EQ(Line(w, 2), "   }");
    EXPECT_EQ(w->CursorColumn(), 4);
    // Without an opening brace the line stays as typed.
    KrTextWidget* other = Field(200, 2);
    Type(other, "  }");
    EXPECT_EQ(Line(other, 0), "  }");
    // A "}" typed behind another one is not the line's first: no re-indent.
    KrTextWidget* behind = Field(200, 3);
    Set(behind, {"   {", "}"});
    behind->KeyEvent(keyDown(SDLK_DOWN));
    behind->KeyEvent(keyDown(SDLK_END));
    Type(behind, "}");
    EXPECT_EQ(Line(behind, 1), "}}");
    EXPECT_EQ(behind->CursorColumn(), 2);
}

TEST_F(TextWidgetTest, ClicksPlaceTheCursorAndADoubleClickSetsNoAnchor)
{
    KrTextWidget* w = Field(100, 2);
    Set(w, {"abcd", "ef"});
    ClickCase cases[] = {{4, 0, 0, 0}, {6, 0, 0, 1}, {25, 3, 0, 2}, {90, 3, 0, 4}, {12, 14, 1, 1}, {60, 20, 1, 2}};
    ExpectClicksPlaceTheCursor(w, cases);
    fakeNow += 1000;
    w->MouseClick(1, 0, 0);
    EXPECT_TRUE(w->HasAnchor());
    w->MouseClick(0, 0, 0);
    // 300 after the first press makes this a double click. Without an anchor the drag that follows
    // has nothing to extend and leaves the cursor alone.
    fakeNow += 300;
    w->MouseClick(1, 0, 0);
    EXPECT_FALSE(w->HasAnchor());
    w->MouseMove(true, 30, 0);
    EXPECT_EQ(w->CursorColumn(), 0);
    // A third press right after counts as a single click again.
    fakeNow += 100;
    // Although only 100 have passed, the pair is already complete, so this press starts anew and
    // its drag reaches 30 / 10 = column 3.
    w->MouseClick(1, 0, 0);
    EXPECT_TRUE(w->HasAnchor());
    w->MouseMove(true, 30, 0);
    EXPECT_EQ(w->CursorColumn(), 3);
}

// A bordered field insets its text box by a pixel, yet clicks and drags are
// measured in the widget's own pixels: its left border pixel is column 0,
// and its second line starts at y = one line height.
TEST_F(TextWidgetTest, ABorderedFieldPlacesTheCursorInTheWidgetsOwnPixels)
{
    KrTextWidget* w = Field(100, 2, true, &ownerActor, true);
    ASSERT_EQ(w->TextBox()->Transform().x, 1 * KR_FIXED_ONE);
    ASSERT_EQ(w->TextBox()->Transform().y, 1 * KR_FIXED_ONE);
    Set(w, {"abcd", "ef"});
    ClickCase cases[] = {{0, 0, 0, 0}, {5, 3, 0, 0}, {6, 3, 0, 1}, {5, 12, 1, 0}, {16, 23, 1, 2}};
    ExpectClicksPlaceTheCursor(w, cases);
    fakeNow += 1000;
    w->MouseClick(1, 0, 0);
    // A drag takes in a glyph once the pointer is over it, so x 11 gives column 2, where a click
    // would give 1.
    w->MouseMove(true, 11, 0);
    EXPECT_EQ(w->CursorColumn(), 2);
}

// The cases run in sequence and share the scroll position. At y 30 the pointer is on row 2, the
// last, so the first line goes from 0 to 1 and the cursor to 1 + 2 = 3. The repeat changes
// nothing, as four lines with three visible allow no further scrolling. At y 0 the top row scrolls
// back.
TEST_F(TextWidgetTest, DraggingOntoAnEdgeRowScrollsAndTheCursorStaysOnTheRowItShows)
{
    KrTextWidget* w = Field(100, 3);  // 3 visible, 4 lines
    Set(w, {"a", "b", "c", "d"});
    fakeNow += 1000;
    w->MouseClick(1, 0, 0);
    struct Case {
        int y, firstLine, line, row;
    } cases[] = {{18, 0, 1, 1}, {30, 1, 3, 2}, {30, 1, 3, 2}, {18, 1, 2, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        w->MouseMove(true, 5, c.y);
        EXPECT_EQ(w->TextBox()->FirstLine(), c.firstLine) << c.y;
        EXPECT_EQ(w->CursorLine(), c.line) << c.y;
        EXPECT_EQ(w->CursorRow(), c.row) << c.y;
    }
}

TEST_F(TextWidgetTest, ARightPressReportsTheScreenPositionAndLeavesTheCursor)
{
    KrTextWidget* w = Field(100, 1);
    w->SetPos(5 * KR_FIXED_ONE, 7 * KR_FIXED_ONE);
    // The new position has to be walked into the composite transform before the click reads it.
    Tree()->Walk();
    Type(w, "abc");
    events.heard.clear();
    w->MouseClick(3, 4, 2);
    ASSERT_EQ(events.heard.size(), 1u);
    // The widget stands at x 5 and the press is at 4 inside it, so the reported screen x is 9.
    EXPECT_EQ(events.heard[0], (std::pair<uint32_t, intptr_t>{102, 9}));
    EXPECT_EQ(w->CursorColumn(), 3);
}

// The two conditions act at different times. Whether the game runs is settled when the field is
// built: the first one gets no cursor and does not register for keys. The owner's permission is
// asked again at each event, so the same field refuses 'a' and later accepts it.
TEST_F(TextWidgetTest, InputIsTakenOnlyWhileTheGameRunsAndTheOwnerMayAct)
{
    gameRuns = false;
    KrTextWidget* authoring = Field(100, 1);
    EXPECT_EQ(authoring->CursorBox(), nullptr);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->KeyWidgetCount(), 0);
    // A widget without owner takes input in any mode.
    KrTextWidget* free = Field(100, 1, true, nullptr);
    EXPECT_NE(free->CursorBox(), nullptr);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->AcceleratorCount(), 6);

    gameRuns = true;
    KrTextWidget* w = Field(100, 1);
    ownerMayAct = false;
    EXPECT_TRUE(w->KeyEvent(typed('a')));  // swallowed
    w->MouseClick(1, 50, 0);
    EXPECT_EQ(Line(w, 0), "");
    ownerMayAct = true;
    EXPECT_TRUE(w->KeyEvent(typed('a')));
    EXPECT_EQ(Line(w, 0), "a");
}

// The field added last holds the focus, and Tab goes round from it to the first. Keys go through
// the dispatcher here, because it is the focus that decides which field gets the 'x'.
TEST_F(TextWidgetTest, TabMovesTheCursorBetweenFields)
{
    KrTextWidget* first = Field(100, 1);
    KrTextWidget* second = Field(100, 1);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->Focused(), second);
    KrWidgetDispatcher::Instance()->HandleEvent(keyDown(SDLK_TAB));
    EXPECT_EQ(first->CursorBox()->Visible(), KR_VISIBLE);
    EXPECT_EQ(second->CursorBox()->Visible(), 0);
    KrWidgetDispatcher::Instance()->HandleEvent(typed('x'));
    EXPECT_EQ(Line(first, 0), "x");
    EXPECT_EQ(Line(second, 0), "");
}

// The full 16-bit character is stored, even 0xFFFF, so the text length is 2 although no glyph
// exists for either.
TEST_F(TextWidgetTest, CharactersTheFontLacksAreKeptButShowNothing)
{
    KrTextWidget* w = Field(100, 1);
    w->KeyEvent(keyDown(SDLK_UNKNOWN, 0x20AC));
    w->KeyEvent(keyDown(SDLK_UNKNOWN, 0xFFFF));
    EXPECT_EQ(w->TextBox()->TextLength(0), 2);
    EXPECT_EQ(w->TextBox()->LineText(0)[0], 0x20AC);
    EXPECT_EQ(w->TextBox()->GlyphSprite(0, 0), nullptr);  // the blank space stands in
}
