// An actor's text: the string, its bitmap font and the options of the text
// widget that shows it under the actor's image.
//
// The text holds one reference on its font while it exists; the last text
// of a font removes the font from the vault. The widget is a node of the
// tree, entered in the tree's id map under an id of the tree's own, so the
// text can tell whether the tree has already deleted it (an actor's image
// goes, with the widget below it, before the actor's text).
#pragma once
#include "core/string.h"
#include "runtime/world/actor.h"

class KrFontResource;
class KrTextWidget;

class Text {
public:
    // Without the font (SDL's error text is cleared) the text has no widget.
    // A text that does not take input waits for TakeInput before its field
    // joins the key focus.
    Text(const stActorText& settings, Actor* actor, bool takeInput = true);
    virtual ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Line n takes the piece before the n-th line feed; lines beyond the
    // pieces keep their text.
    void SetText(const vekString& text);
    // The lines joined with line feeds; "" without a widget.
    vekString GetText() const;
    // Split at line feeds: the widest line, and the font height per line.
    // A missing font gives 0 and 0 and clears SDL's error text.
    static void MeasureText(const vekString& fontName, int& width, const vekString& text, int& height);
    // The widget's size for a string: an editable text is as wide as that
    // many "O" glyphs.
    static void FieldSize(KrFontResource* font, bool editable, const vekString& text, int& width, int& lines);

    // An editable text made before the game ran, or made waiting, takes
    // input from now on; a blank one is emptied for the player to fill.
    void TakeInput();

    bool HasWidget() const { return widget != nullptr; }
    KrTextWidget* Widget() const { return widget; }
    KrFontResource* Font() const { return font; }
    const stActorText& Settings() const { return settings; }
    bool Editable() const { return settings.editable != 0; }

private:
    KrFontResource* font = nullptr;
    KrTextWidget* widget = nullptr;
    int32_t widgetId = -1;
    stActorText settings;
};

// Every live actor's editable text takes input (the game has begun to run).
void letTextsTakeInput();
