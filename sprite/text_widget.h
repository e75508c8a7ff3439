// The widget behind every text actor: a text box with an optional plate and
// sunken border and, when editable, a cursor, key editing and placement of
// the cursor with the mouse.
//
// The cursor stands on cursor line, at cursor column counted from the
// horizontal start (which equals the text box's); cursor row = cursor line
// - the box's first line. Listener events: 1 Return, 3 focus gained, 100 a
// character typed (the key, the key event), 101 the cursor changed line,
// 102 a right press (screen x, y).
#pragma once
#include <SDL.h>
#include <cstdint>
#include <memory>
#include "core/string.h"
#include "sprite/bevel_element.h"
#include "sprite/widget.h"

class KrBox;
class KrBoxResource;
class KrFontResource;
class KrTextBox;

// What a text widget asks of the game around it; a null entry answers yes.
struct KrTextWidgetHost {
    // The owner may take input now (no modal actor keeps it).
    bool (*canReceiveInput)(void* owner) = nullptr;
    // The game runs (game mode or a packed game): owned widgets take input.
    bool (*gameRuns)() = nullptr;
    // The game clock in milliseconds.
    Uint32 (*clock)() = SDL_GetTicks;
};
extern KrTextWidgetHost krTextWidgetHost;

struct KrTextWidgetSettings {
    KrFontResource* font = nullptr;
    int32_t width = 0, height = 0;
    int32_t alignment = 0;
    bool multiLine = false, editable = false, bordered = false, plate = false, takesFocus = false;
    // Bytes blue, green, red, alpha; 0 is opaque black.
    uint32_t borderColour = 0, cursorColour = 0, plateColour = 0;
    KrScheme scheme;
};

class KrTextWidget : public KrWidget {
public:
    enum { CURSOR_DEPTH = 0x10200 };
    enum { EVENT_RETURN = 1, EVENT_FOCUS = 3, EVENT_TYPED = 100, EVENT_LINE = 101, EVENT_RIGHT_PRESS = 102 };

    // A widget without owner registers Ctrl+c, v, x, z, y and r, which do
    // nothing while it has focus.
    KrTextWidget(const KrTextWidgetSettings& settings, void* owner);
    ~KrTextWidget() override;

    // An owned widget made while the game does not run takes no input until
    // TakeInput.
    void AddedToTree() override;
    // An editable widget in the tree registers with the dispatcher, makes its
    // cursor and takes focus when asked; once only.
    void TakeInput();
    void MouseIn(bool down, bool in) override;
    void MouseMove(bool down, int x, int y) override;
    void MouseClick(int code, int x, int y) override;
    bool IsKeyListener() override { return settings.editable; }
    void KeyFocus(bool gained) override;
    bool KeyEvent(const SDL_Event& event) override;

    void SetLineText(int line, const vekString& text);
    // An index outside the lines leaves text as it is.
    void GetLineText(int line, vekString& text) const;
    void PositionCursor();

    KrTextBox* TextBox() const { return textBox; }
    KrBox* CursorBox() const { return cursorBox; }
    KrImNode* Holder() const { return holder; }
    KrBox* PlateBox() const { return plateBox; }
    const KrBevelElement* Bevel() const { return bevel.get(); }
    const KrTextWidgetSettings& Settings() const { return settings; }
    bool Editable() const { return settings.editable; }
    int CursorLine() const { return cursorLine; }
    int CursorColumn() const { return cursorColumn; }
    int CursorRow() const { return cursorRow; }
    bool HasAnchor() const { return hasAnchor; }

private:
    bool OwnerTakesInput() const;
    void SetHorizontalStart(int start);
    void SetCodes(int line, const std::vector<Uint16>& codes);
    std::vector<Uint16> Codes(int line) const;
    // Every line after this one moves up by one; the last one empties.
    void MoveLinesUp(int line);
    void InsertCharacter(std::vector<Uint16>& codes, Uint16 character, int at);
    void SplitLine(std::vector<Uint16>& codes);
    void MoveToRow(int row);

    KrTextWidgetSettings settings;
    KrImNode* holder = nullptr;
    std::unique_ptr<KrBoxResource> plateResource;
    KrBox* plateBox = nullptr;
    KrTextBox* textBox = nullptr;
    std::unique_ptr<KrBevelElement> bevel;
    std::unique_ptr<KrBoxResource> cursorResource;
    KrBox* cursorBox = nullptr;
    int cursorLine = 0, cursorRow = 0, cursorColumn = 0;
    int horizontalStart = 0;
    int reportedLine = 0;
    // The drag anchor: set by a left press and by Shift with a navigation
    // key; motion with the button down moves the cursor only while it is.
    bool hasAnchor = false;
    Uint32 lastClickTime = 0;
};
