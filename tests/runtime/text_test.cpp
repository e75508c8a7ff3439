// Actors' texts: the text record, measuring, showing and reading texts, the
// font's users, widget ids, the script record's text and number, and the
// built-in action that sets a text.
#include "runtime/events/builtin_actions.h"
#include "runtime/world/text.h"
#include "sprite/box.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/image.h"
#include "sprite/text_box.h"
#include "sprite/text_widget.h"
#include "sprite/vault.h"
#include "sprite/widget_dispatcher.h"
#include "tests/runtime/actor_fixture.h"
#include "tools/writer/font_writer.h"
#include <cstring>

using namespace testdata;

namespace {

// "font.bmp", 10 high: ' ' (blank), 'O' 9 wide, a b c x y z 3 wide and the
// digits 5 wide.
FontRecord textFont()
{
    std::vector<uint16_t> codes = {' ', 'O', 'a', 'b', 'c', 'x', 'y', 'z'};
    std::vector<int32_t> advances = {4, 9, 3, 3, 3, 3, 3, 3};
    // Codes and advances are parallel lists, so each digit pushes one entry to both; a push to
    // only one would shift the widths of the glyphs after it.
    for (char d = '0'; d <= '9'; ++d) {
        codes.push_back(uint16_t(d));
        advances.push_back(5);
    }
    FontRecord f = fontWithAdvances("font.bmp", advances, 10);
    // The codes replace those the record came with. They must stay in the order of the advances
    // above, for the glyph at index 1 is both 'O' and 9 wide.
    f.codes = codes;
    // The first glyph is the space: its frame has no width, so it draws nothing, yet its advance
    // of 4 still counts.
    f.sprite.actions[0].frames[0].width = 0;
    return f;
}

// Puts the one test font into the engine's vault before each test. A test then makes its text in
// one of two ways: through an actor's record with LoadWithText() and Plain(), or directly as a
// Text with Settings() and no parent.
class TextTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        Era era;
        ContainerWriter container(era);
        container.add({"font.bmp", KR_FONT_RESOURCE, writeFontBody(textFont(), {era.minor(), true}), true});
        bytes = container.build(0);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(krEngine->Vault()->LoadDataFile(rw));
        // Records are read on demand under the game's settings.
        enterDefinitionSettings(era);
    }
    // Writes an actor record in the layout of `version` and loads it under the same version, so
    // options that the older layout lacks are lost on the way. The text is given even when
    // `hasText` is false, to show that the flag alone decides.
    Actor* LoadWithText(const TextDef& text, uint32_t version = 49, bool hasText = true)
    {
        ActorDef d;
        d.name = "label";
        d.hasText = hasText;
        d.text = text;
        Actor* actor = load(record(version, d), version);
        EXPECT_NE(actor, nullptr) << SDL_GetError();
        return actor;
    }
    static TextDef Plain(const std::string& text)
    {
        TextDef t;
        t.text = text;
        t.font = "font.bmp";
        return t;
    }
    static stActorText Settings(const char* text, bool editable = false)
    {
        stActorText s;
        s.text = text;
        s.font = "font.bmp";
        s.editable = editable;
        return s;
    }
    // Reads one line from the widget itself, that is, what is on show. GetText() joins the lines
    // and may trim them, and the script record can be ahead of the display.
    static std::string Line(Text* text, int line)
    {
        vekString s;
        text->Widget()->GetLineText(line, s);
        return s.GetCharBuf();
    }
    // Looks the font up anew at each call and uses the result unchecked, so some text must still
    // hold the font: the last one to go takes it out of the vault.
    KrFontResource* Font() { return krEngine->Vault()->GetResource("font.bmp", KR_FONT_RESOURCE)->ToFontResource(); }

    // Holds the container for the whole test. SDL_RWFromConstMem reads this memory in place and
    // the font is read from it on demand, so a local in SetUp() would be gone too early.
    Bytes bytes;
};

}  // namespace

TEST_F(TextTest, TheRecordGivesTheTextAndItsOptions)
{
    EXPECT_EQ(LoadWithText(Plain("abc"), 49, false)->CurrentText(), nullptr);

    TextDef field = Plain("abc");
    field.editable = 1;
    field.bordered = 1;
    field.borderColour = 0xFF102030;
    // Before version 31 no editable byte is stored: the text is plain.
    Actor* old = LoadWithText(field, 30);
    ASSERT_NE(old->CurrentText(), nullptr);
    EXPECT_FALSE(old->CurrentText()->Editable());
    EXPECT_EQ(old->CurrentText()->Widget()->Bevel(), nullptr);
    // The number's width is the count of characters in the stored text, digits or not: "abc" gives
    // 3.
    EXPECT_EQ(old->numberWidth, 3);

    Actor* actor = LoadWithText(field, 49);
    Text* text = actor->CurrentText();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->Editable());
    EXPECT_EQ(text->Widget()->Settings().borderColour, 0xFF102030u);
    EXPECT_EQ(text->Widget()->Settings().plateColour, 0x01000000u);  // catches clicks
    // The widget hangs below the actor's own image in the tree, so deleting the image deletes the
    // widget too.
    EXPECT_EQ(text->Widget()->Parent(), static_cast<KrImNode*>(actor->OwnImage()));
    EXPECT_STREQ(actor->vars->text, "abc");

    // A missing font gives no text, and no error.
    TextDef missing = Plain("abc");
    missing.font = "nowhere.bmp";
    EXPECT_EQ(LoadWithText(missing)->CurrentText(), nullptr);
}

// A plain text is as wide as its widest line: in "ab\nc0\n" the lines measure 3+3=6 and 3+5=8,
// which gives 8. An editable one counts 9, the width of 'O', for each character, so "a\nbc" is
// 2*9=18 wide. Each line adds 10 to the height, and a newline at the end opens one more line,
// hence 30. An empty text still has one line.
TEST_F(TextTest, FieldsAreMeasuredWithTheirOwnGlyphsOrAsOs)
{
    struct Case {
        const char* text;
        bool editable;
        int width, height;
    } cases[] = {
        {"abc", false, 9, 10}, {"abc", true, 27, 10},   {"ab\nc0\n", false, 8, 30},
        {"", true, 0, 10},     {"a\nbc", true, 18, 20}, {"abcxyz", false, 18, 10},
    };
    for (const Case& c : cases) {
        Text text(Settings(c.text, c.editable), nullptr);
        ASSERT_TRUE(text.HasWidget()) << c.text;
        EXPECT_EQ(text.Widget()->Settings().width, c.width) << c.text;
        EXPECT_EQ(text.Widget()->Settings().height, c.height) << c.text;
        EXPECT_EQ(text.Widget()->Settings().multiLine, c.height > 10) << c.text;
    }
    // Both results start at -1 to show that they are written. The wider second line counts: 3*3=9,
    // and two lines are 20 high.
    int w = -1, h = -1;
    Text::MeasureText("font.bmp", w, "ab\nabc", h);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 20);
    // For a missing font both sizes become 0; the 9 and 20 of the call before must not linger.
    Text::MeasureText("nowhere.bmp", w, "ab", h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// An actor showing a text is as large as the text's box, whatever its
// animation would measure; the script record sees the same.
TEST_F(TextTest, AnActorShowingATextHasTheTextsSize)
{
    Actor* actor = LoadWithText(Plain("ab\nc0\n"));
    EXPECT_EQ(actor->GetWidth(), 8);
    EXPECT_EQ(actor->GetHeight(), 30);
    // The record takes its size from the actor when it is prepared, so this call has to come
    // before the two checks.
    actor->PrepareScriptVars(1);
    EXPECT_EQ(actor->vars->width, 8);
    EXPECT_EQ(actor->vars->height, 30);
}

// The first text fixes the number of lines at three. SetText() then overwrites only as many lines
// as the new text has, which is why "z" outlives "a\nb" and "b" outlives "c".
TEST_F(TextTest, LinesBeyondANewTextKeepTheirOwn)
{
    Text text(Settings("x\ny\nz"), nullptr);
    ASSERT_EQ(text.Widget()->TextBox()->VisibleLines(), 3);
    text.SetText("a\nb");
    EXPECT_EQ(Line(&text, 0), "a");
    EXPECT_EQ(Line(&text, 1), "b");
    EXPECT_EQ(Line(&text, 2), "z");
    text.SetText("c");
    EXPECT_EQ(Line(&text, 0), "c");
    EXPECT_EQ(Line(&text, 1), "b");
    // An empty text is different from a short one: it blanks every line, otherwise "b" and "z"
    // would still be read back.
    text.SetText("");
    EXPECT_EQ(text.GetText(), "");
}

// Reading a plain text drops the spaces at the end of its lines and the empty lines at its end, so
// "  \n " comes back as "". An editable text keeps its spaces, since they may be the player's own.
TEST_F(TextTest, ReadingBackJoinsTheLines)
{
    struct Case {
        const char* shown;
        bool editable;
        const char* read;
    } cases[] = {
        {"ab  \ncd", false, "ab\ncd"}, {"ab  \ncd", true, "ab  \ncd"}, {"abc", false, "abc"},
        {"a\n\n", false, "a"},         {"  \n ", false, ""},
    };
    for (const Case& c : cases) {
        Text text(Settings(c.shown, c.editable), nullptr);
        EXPECT_EQ(std::string(text.GetText().GetCharBuf()), c.read) << c.shown;
    }
}

TEST_F(TextTest, AnEditableBlankTextStartsEmptyInAGame)
{
    // The mode is looked at when the text is made, so it must be set before the constructor runs.
    gameState.gameMode = 1;
    Text field(Settings("    ", true), nullptr);
    // The blanks are measured before they are dropped: four characters of 9 make room for 36,
    // though the field starts empty.
    EXPECT_EQ(field.Widget()->Settings().width, 36);
    EXPECT_EQ(field.GetText(), "");
    gameState.gameMode = 0;
    Text edited(Settings("    ", true), nullptr);
    EXPECT_EQ(edited.GetText(), "    ");
}

TEST_F(TextTest, TheLastTextOfAFontRemovesIt)
{
    KrFontResource* font = Font();
    auto first = std::make_unique<Text>(Settings("a"), nullptr);
    auto second = std::make_unique<Text>(Settings("b"), nullptr);
    // Each text holds one reference to the font, even when both use the same one.
    EXPECT_EQ(font->refCount, 2);
    first.reset();
    EXPECT_NE(krEngine->Vault()->FindResourceName(font), nullptr);
    second.reset();
    EXPECT_EQ(krEngine->Vault()->FindResourceName(font), nullptr);
}

TEST_F(TextTest, WidgetsTakeFreeIdsOfTheTree)
{
    KrNodeTree* tree = krEngine->Tree();
    // A node that holds the top id already (a cursor's hash may land there).
    auto* cursor = new KrImNode;
    cursor->SetNodeId(0x7FFFFFFF);
    tree->AddNode(cursor, nullptr);
    // Both are made without a parent and must still enter the tree under ids of their own,
    // stepping round the one that the cursor holds.
    Text a(Settings("a"), nullptr), b(Settings("b"), nullptr);
    const int32_t ida = a.Widget()->NodeId(), idb = b.Widget()->NodeId();
    EXPECT_GE(ida, 0);
    EXPECT_GE(idb, 0);
    EXPECT_NE(ida, idb);
    EXPECT_NE(ida, 0x7FFFFFFF);
    EXPECT_EQ(tree->FindNodeById(ida), a.Widget());
    EXPECT_EQ(tree->FindNodeById(0x7FFFFFFF), cursor);
}

TEST_F(TextTest, AnActorsImageTakesItsWidgetFirst)
{
    Actor* actor = LoadWithText(Plain("abc"));
    KrTextWidget* widget = actor->CurrentText()->Widget();
    // The id is kept because the widget is gone after the delete; only the number can still be
    // looked up.
    const int32_t id = widget->NodeId();
    delete actor;  // the image goes with the widget, then the text
    EXPECT_EQ(krEngine->Tree()->FindNodeById(id), nullptr);
}

TEST_F(TextTest, ANumberIsShownWithTheTextsWidth)
{
    Actor* actor = LoadWithText(Plain("000"));
    ASSERT_EQ(actor->numberWidth, 3);
    // A script's turn has three steps: the record is filled from the actor, the script changes it,
    // and the changes are applied to the actor.
    actor->PrepareScriptVars(-1);
    actor->vars->textNumber = 7;
    actor->ApplyScriptVars(-1);
    // The number is padded with zeros to the width of the stored text: 7 in a width of 3 gives
    // "007", and the record's text follows.
    EXPECT_EQ(Line(actor->CurrentText(), 0), "007");
    EXPECT_STREQ(actor->vars->text, "007");
    // A string of another size makes a new text of the new width.
    actor->PrepareScriptVars(-1);
    std::strcpy(actor->vars->text, "12345");
    actor->ApplyScriptVars(-1);
    EXPECT_EQ(Line(actor->CurrentText(), 0), "12345");
    // Five digits of 5 each make 25, where "000" took 15.
    EXPECT_EQ(actor->CurrentText()->Widget()->Settings().width, 25);
    // The old text has given up its reference and the new one holds its own. Were the font let go
    // before the new text took it, the count could not stand at 1 for the same font.
    EXPECT_EQ(Font()->refCount, 1);
}

TEST_F(TextTest, AHiddenActorShowsItsNewTextWhenSeenAgain)
{
    Actor* actor = LoadWithText(Plain("00"));
    actor->GetImage()->SetVisible(0);
    actor->PrepareScriptVars(-1);
    actor->vars->textNumber = 42;
    // The record changes at once, but the widget of a hidden actor is left alone: the flag
    // remembers that it has to catch up.
    actor->ApplyScriptVars(-1);
    EXPECT_TRUE(actor->Has(ACTOR_TEXT_REFRESH_PENDING));
    EXPECT_STREQ(actor->vars->text, "42");
    EXPECT_EQ(Line(actor->CurrentText(), 0), "00");
    gameState.gameMode = 1;  // an actor's frame hooks run in a game
    // The animation hook is where a pending refresh is carried out, and it does so only if the
    // actor is visible; until then the flag stays set.
    fireEvent(*actor, ActorEvent::Animation);
    EXPECT_EQ(Line(actor->CurrentText(), 0), "00");  // still hidden
    actor->GetImage()->SetVisible(1);
    fireEvent(*actor, ActorEvent::Animation);
    EXPECT_EQ(Line(actor->CurrentText(), 0), "42");
    EXPECT_FALSE(actor->Has(ACTOR_TEXT_REFRESH_PENDING));
    gameState.gameMode = 0;
}

TEST_F(TextTest, WhatThePlayerTypesReachesTheRecord)
{
    // Game mode comes before the load, so the two blanks give the field its room and are then
    // dropped; the typed digits would otherwise follow them.
    gameState.gameMode = 1;
    TextDef field = Plain("  ");
    field.editable = 1;
    Actor* actor = LoadWithText(field);
    KrTextWidget* widget = actor->CurrentText()->Widget();
    // The keys go straight to the widget, so this test does not depend on which field has the
    // focus.
    for (char c : std::string("42")) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLKey(c);
        e.key.keysym.unicode = Uint16(c);
        widget->KeyEvent(e);
    }
    // Preparing the record reads the widget back: the typed text arrives as a string, as the
    // number 42, and in the record's copy.
    actor->PrepareScriptVars(-1);
    EXPECT_STREQ(actor->vars->text, "42");
    EXPECT_EQ(actor->vars->textNumber, 42);
    EXPECT_STREQ(actor->varsCopy->text, "42");
    gameState.gameMode = 0;
}

// A plain game loads its actors before game mode starts: its fields take
// input once it does.
TEST_F(TextTest, AFieldLoadedBeforeTheGameRunsTakesInputWhenItStarts)
{
    TextDef field = Plain("  ");
    field.editable = 1;
    field.takesFocus = 1;
    Actor* actor = LoadWithText(field);
    KrTextWidget* widget = actor->CurrentText()->Widget();
    // Outside game mode the field has neither cursor nor focus, although its record asks for the
    // focus.
    EXPECT_EQ(widget->CursorBox(), nullptr);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->Focused(), nullptr);

    ASSERT_TRUE(game->SetGameMode(true));
    EXPECT_NE(widget->CursorBox(), nullptr);
    EXPECT_EQ(KrWidgetDispatcher::Instance()->Focused(), widget);
    // Starting the game also drops the blanks that stood in the field, as if it had been made in
    // game mode.
    EXPECT_EQ(actor->CurrentText()->GetText(), "");
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_7;
    e.key.keysym.unicode = '7';
    // This key goes through the dispatcher, so it arrives only if the field is registered there
    // and has the focus.
    KrWidgetDispatcher::Instance()->HandleEvent(e);
    EXPECT_EQ(actor->CurrentText()->GetText(), "7");
    // A second start registers nothing twice.
    widget->TakeInput();
    EXPECT_EQ(actor->CurrentText()->GetText(), "7");
    ASSERT_TRUE(game->SetGameMode(false));
}

// The copy a destroyed field leaves parked is hidden: it takes no keys, so
// the field the player types in keeps the focus, until the copy comes back.
TEST_F(TextTest, AParkedFieldTakesNoKeysUntilItComesBack)
{
    // With both flags on, deleting the actor below leaves a parked copy. They are global state and
    // are put back at the end of the test.
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    auto field = [&](const char* name) {
        Actor* a = new ActorEdit(name, nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
        stActorText s = Settings("  ", true);
        s.takesFocus = 1;
        a->SetText(a->AddText(s));
        // The text is set before the actor is registered. Each field asks for the focus, so the
        // one made last gets it.
        a->Register();
        return a;
    };
    Actor* other = field("other");
    Actor* typed = field("typed");
    KrWidgetDispatcher* dispatcher = KrWidgetDispatcher::Instance();
    ASSERT_EQ(dispatcher->Focused(), typed->CurrentText()->Widget());
    const int keyWidgets = dispatcher->KeyWidgetCount();

    delete other;
    ActorRegistry& registry = actorRegistry();
    ASSERT_EQ(registry.ParkedCount(), 1u);
    EXPECT_EQ(dispatcher->Focused(), typed->CurrentText()->Widget());
    // The parked copy's widget has left the key widgets; the count is one lower while the focus
    // has not moved.
    EXPECT_EQ(dispatcher->KeyWidgetCount(), keyWidgets - 1);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_7;
    e.key.keysym.unicode = '7';
    dispatcher->HandleEvent(e);
    EXPECT_EQ(typed->CurrentText()->GetText(), "7");

    Actor* copy = registry.Clones("other")->At(0);
    // Cloning a parked copy brings back that very object instead of making a new one, hence the
    // check for the same pointer.
    ASSERT_EQ(Actor::Clone(copy, false, false, 0, 0, false, false), copy);
    EXPECT_EQ(dispatcher->KeyWidgetCount(), keyWidgets);
    // The returning field asks for the focus again and so takes it from the field typed in.
    EXPECT_EQ(dispatcher->Focused(), copy->CurrentText()->Widget());
    delete copy;
    delete typed;
    // Deleting an actor in this mode can park a copy, as it did for "other", so what is parked is
    // cleared before the flags are reset.
    registry.DeleteParkedActors(true);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

// A script that writes a field's text of another size replaces its text:
// the field the player types in keeps the keys and its cursor, whether it
// is the replaced one or another.
TEST_F(TextTest, ReplacingAFieldsTextKeepsTheKeysWhereThePlayerTypes)
{
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    auto field = [&](const char* name) {
        Actor* a = new ActorEdit(name, nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
        // These fields do not ask for the focus; each case below gives it out itself.
        a->SetText(a->AddText(Settings("  ", true)));
        a->Register();
        return a;
    };
    Actor* first = field("first");
    Actor* second = field("second");
    Actor* third = field("third");
    KrWidgetDispatcher* dispatcher = KrWidgetDispatcher::Instance();
    auto type = [&](char c) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLKey(c);
        e.key.keysym.unicode = Uint16(c);
        dispatcher->HandleEvent(e);
    };
    auto nameOf = [](Actor* a) {
        vekString n = a->Name();
        return std::string(n.GetCharBuf());
    };
    // Asks each actor for its present widget at every call, because a replaced text brings a new
    // widget and a remembered pointer would be stale.
    auto focusedField = [&]() -> std::string {
        for (Actor* a : {first, second, third})
            if (dispatcher->Focused() == a->CurrentText()->Widget()) return nameOf(a);
        return "none";
    };
    auto cursorShown = [](Actor* a) { return a->CurrentText()->Widget()->CursorBox()->Visible() != 0; };

    // The first two cases write to another field than the one typed in, the last two to that field
    // itself. The fields keep their texts from case to case: "second" is "abc" after the second
    // case and "abcabc" when the third has written it.
    const struct {
        Actor* typedIn;
        Actor* written;
    } cases[] = {{third, first}, {third, second}, {second, second}, {first, first}};
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.typedIn) + " typed in, " + nameOf(c.written) + " written");
        ASSERT_TRUE(dispatcher->SetKeyFocus(c.typedIn->CurrentText()->Widget()));
        vekString wider = c.written->CurrentText()->GetText();
        wider += "abc";  // wider: a new text
        c.written->UpdateText(wider);
        EXPECT_EQ(focusedField(), nameOf(c.typedIn));
        for (Actor* a : {first, second, third}) EXPECT_EQ(cursorShown(a), a == c.typedIn) << nameOf(a);
        // Read after the update, so that it includes the new text when the field typed in is the
        // one written; the key must then land at its end.
        vekString typed = c.typedIn->CurrentText()->GetText();
        typed += 'z';
        type('z');
        EXPECT_STREQ(c.typedIn->CurrentText()->GetText().GetCharBuf(), typed.GetCharBuf());
    }
    delete first;
    delete second;
    delete third;
    actorRegistry().DeleteParkedActors(true);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

// In a packed game a loaded field takes keys once its actor comes alive; a
// template, hidden until copies are made of it, takes none.
TEST_F(TextTest, ATemplateFieldTakesNoKeys)
{
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    ActorDef live;
    live.name = "live";
    live.hasText = true;
    live.text = Plain("  ");
    live.text.editable = 1;
    live.text.takesFocus = 1;
    // A copy of the live field that differs only in its name and in not being created at the
    // start, so any difference in the keys comes from that.
    ActorDef shape = live;
    shape.name = "shape";
    shape.createdAtStart = 0;
    ActorRegistry& registry = actorRegistry();
    KrWidgetDispatcher* dispatcher = KrWidgetDispatcher::Instance();
    const int keyWidgets = dispatcher->KeyWidgetCount();
    Actor* field = load(record(49, live), 49);
    ASSERT_NE(field, nullptr) << SDL_GetError();
    // Loading alone does not finish the actor: this step brings a live one into the game, and its
    // field takes the focus here.
    registry.AdoptLoadedActor(field);
    EXPECT_EQ(dispatcher->Focused(), field->CurrentText()->Widget());
    Actor* hidden = load(record(49, shape), 49);
    ASSERT_NE(hidden, nullptr) << SDL_GetError();
    registry.AdoptLoadedActor(hidden);
    EXPECT_EQ(dispatcher->Focused(), field->CurrentText()->Widget());
    // Two fields were adopted, but only the live one counts among the key widgets.
    EXPECT_EQ(dispatcher->KeyWidgetCount(), keyWidgets + 1);
    EXPECT_EQ(hidden->CurrentText()->Widget()->CursorBox(), nullptr);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
    delete hidden;
    delete field;
}

TEST_F(TextTest, TheSetTextActionReplacesOrRemovesTheText)
{
    Actor* actor = LoadWithText(Plain("abc"));
    // The action finds its actor by name, so the actor has to be registered first; for a name that
    // nobody bears it returns 0.
    actor->Register();
    EXPECT_EQ(builtin::SetText("label", "xyz", "font.bmp", 32, 94), 1);
    ASSERT_NE(actor->CurrentText(), nullptr);
    EXPECT_EQ(Line(actor->CurrentText(), 0), "xyz");
    // An empty string removes the text instead of showing an empty one, and that still counts as
    // success. The actor then has its collisions enabled.
    EXPECT_EQ(builtin::SetText("label", "", "font.bmp", 32, 94), 1);
    EXPECT_EQ(actor->CurrentText(), nullptr);
    EXPECT_TRUE(actor->Has(ACTOR_COLLISION_ENABLED));
    EXPECT_EQ(builtin::SetText("nobody", "xyz", "font.bmp", 32, 94), 0);
}
