/*
 * Shows an actor's string in a text widget, splitting it into lines at line feeds and joining them
 * again when read. The constructor finds the font, measures the field, builds the widget and
 * enters it in the node tree; without the font there is no widget, and setting, reading and taking
 * input have no effect. The widget asks through the host callbacks installed here whether the game
 * runs and its owner may act. A text made waiting holds its input back until TakeInput, which
 * letTextsTakeInput calls for the live actors.
 */
#include "runtime/world/text.h"
#include <algorithm>
#include "platform/clock.h"
#include "runtime/world/actor_registry.h"
#include "runtime/data/game_state.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/image.h"
#include "sprite/text_box.h"
#include "sprite/text_widget.h"

namespace {

// Set while a text that waits for input makes its widget.
bool inputWaits = false;

// The constructor raises inputWaits just around AddNode, so a widget that asks while joining the
// tree is told no, whatever the game mode.
bool gameRuns()
{
    return !inputWaits && (gameState.gameMode || gameState.packedGame);
}

bool ownerMayAct(void* owner)
{
    return actorRegistry().CanReceiveInput(static_cast<Actor*>(owner));
}

KrFontResource* findFont(const vekString& name)
{
    KrResource* r = krEngine ? krEngine->Vault()->GetResource(name, KR_FONT_RESOURCE) : nullptr;
    return r ? r->ToFontResource() : nullptr;
}

// Only spaces, tabs, carriage returns and line feeds.
bool isBlank(vekString text)
{
    const char* s = text.GetCharBuf();
    for (int i = 0; i < text.GetLength(); ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') return false;
    return true;
}

// Trailing spaces, tabs and line breaks off, the first character too.
vekString trimmed(const vekString& line)
{
    vekString copy(line);
    const char* s = copy.GetCharBuf();
    int n = copy.GetLength();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n')) --n;
    if (n == 0) return vekString("");
    return n == copy.GetLength() ? copy : copy.SubString(0, n);
}

}  // namespace

Text::Text(const stActorText& s, Actor* actor, bool takeInput) : settings(s)
{
    font = findFont(settings.font);
    if (!font) {
        SDL_ClearError();
        return;
    }
    krTextWidgetHost.canReceiveInput = ownerMayAct;
    krTextWidgetHost.gameRuns = gameRuns;
    krTextWidgetHost.clock = vekGetTicks;

    int width = 0, lines = 1;
    FieldSize(font, Editable(), settings.text, width, lines);
    if (Editable() && !settings.plate) settings.plateColour = 0x01000000;

    KrTextWidgetSettings w;
    w.font = font;
    w.width = width;
    w.height = font->FontHeight() * lines;
    w.multiLine = lines >= 2;
    w.editable = Editable();
    w.bordered = settings.bordered != 0;
    w.plate = settings.plate != 0;
    w.takesFocus = settings.takesFocus != 0;
    w.borderColour = settings.borderColour;
    w.cursorColour = settings.cursorColour;
    w.plateColour = settings.plateColour;
    widget = new KrTextWidget(w, actor);
    widget->SetColor(KrColorFilter());
    KrNodeTree* tree = krEngine->Tree();
    widgetId = tree->NewNodeId();
    widget->SetNodeId(widgetId);
    inputWaits = !takeInput;
    tree->AddNode(widget, actor ? actor->NodeForChildren() : nullptr);
    inputWaits = false;
    widget->SetPos(0, 0);

    // A blank field starts empty for the player to fill.
    if (!(Editable() && gameRuns() && isBlank(settings.text))) SetText(settings.text);
    // Counted past the early return, so a text without a font takes no reference; the destructor
    // gives this one back.
    ++font->refCount;
    if (actor && inGameMode())
        if (KrImage* image = actor->OwnImage()) tree->CalcSubtreeBounds(image);
}

Text::~Text()
{
    // The widget first: its glyphs show the font.
    KrNodeTree* tree = krEngine ? krEngine->Tree() : nullptr;
    // The widget pointer is compared, not followed: once the tree has deleted the widget, the id
    // no longer leads to it.
    if (widget && tree && tree->FindNodeById(widgetId) == widget) tree->DeleteNode(widget);
    KrResourceVault* vault = krEngine ? krEngine->Vault() : nullptr;
    // The vault lookup stands before the decrement because a font that has left the vault may
    // already be freed; its count is then not touched.
    if (font && vault && vault->FindResourceName(font) && --font->refCount <= 0) vault->RemoveResource(font);
}

void Text::FieldSize(KrFontResource* f, bool editable, const vekString& text, int& width, int& lines)
{
    vekString measured(text);
    // An editable "Hi", line feed, "you" is measured as "OO" and "OOO": two lines, as wide as
    // three O glyphs.
    if (editable) {
        std::string masked(measured.GetCharBuf(), size_t(measured.GetLength()));
        for (char& c : masked)
            if (c != '\n') c = 'O';
        measured = vekString(masked.c_str());
    }
    const char* s = measured.GetCharBuf();
    lines = 1;
    width = 0;
    int start = 0;
    // Running up to the length itself lets the end of the string close the last line as a line
    // feed would.
    for (int i = 0; i <= measured.GetLength(); ++i) {
        if (i < measured.GetLength() && s[i] != '\n') continue;
        width = std::max(width, f->StringWidthN(s + start, i - start));
        if (i < measured.GetLength()) ++lines;
        start = i + 1;
    }
}

void Text::MeasureText(const vekString& fontName, int& width, const vekString& text, int& height)
{
    KrFontResource* f = findFont(fontName);
    if (!f) {
        SDL_ClearError();
        width = height = 0;
        return;
    }
    int lines = 1;
    FieldSize(f, false, text, width, lines);
    height = f->FontHeight() * lines;
}

void Text::SetText(const vekString& text)
{
    if (!widget) return;
    settings.text = text;
    vekString copy(text);
    const char* s = copy.GetCharBuf();
    const int length = copy.GetLength();
    if (length == 0) {
        for (int line = 0; line < widget->TextBox()->LineCount(); ++line) widget->SetLineText(line, "");
        return;
    }
    int line = 0, start = 0;
    for (int i = 0; i < length; ++i) {
        if (s[i] != '\n') continue;
        widget->SetLineText(line++, copy.SubString(start, i - start));
        start = i + 1;
    }
    if (start < length) widget->SetLineText(line, start == 0 ? copy : copy.SubString(start, length - start));
}

vekString Text::GetText() const
{
    if (!widget) return "";
    KrTextBox* box = widget->TextBox();
    vekString line;
    if (box->LineCount() == 1) {
        widget->GetLineText(0, line);
        return line;
    }
    vekString joined;
    for (int i = 0; i < box->LineCount(); ++i) {
        line = "";
        widget->GetLineText(i, line);
        joined += Editable() ? line : trimmed(line);
        joined += "\n";
    }
    // Empty lines at the bottom vanish: "a" and two empty lines join to "a" with three line feeds,
    // cut back to "a". The loop stops at one character, so a box of empty lines leaves a lone line
    // feed, which becomes "" below.
    int n = joined.GetLength();
    const char* s = joined.GetCharBuf();
    while (n > 1 && s[n - 1] == '\n') --n;
    if (n == 1 && s[0] == '\n') return "";
    return joined.SubString(0, n);
}

void Text::TakeInput()
{
    // An existing cursor box means that the field already takes input, so a repeated call changes
    // nothing.
    if (!widget || !Editable() || widget->CursorBox()) return;
    KrNodeTree* tree = krEngine ? krEngine->Tree() : nullptr;
    if (!tree || tree->FindNodeById(widgetId) != widget) return;
    // Tests the string last given to SetText, not the widget's current lines.
    if (isBlank(settings.text)) SetText(vekString(""));
    widget->TakeInput();
}

void letTextsTakeInput()
{
    for (const ActorRef& ref : actorRegistry().Snapshot())
        if (Actor* actor = ref.get())
            if (Text* text = actor->CurrentText()) text->TakeInput();
}
