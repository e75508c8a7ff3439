/*
 * Turns keys and mouse input into edits of a text box and moves of a cursor. AddedToTree builds
 * the visible parts, and TakeInput adds the cursor and registers the widget for events. An edit
 * changes a copy of the cursor line's codes, writes it back with SetCodes and ends in
 * PositionCursor, which clamps the column and places the cursor. cursorLine counts from the first
 * line of the text, cursorRow from the top of the window, and cursorColumn from horizontalStart,
 * so the character index is horizontalStart + cursorColumn.
 */
#include "sprite/text_widget.h"
#include <algorithm>
#include "sprite/box.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/text_box.h"
#include "sprite/widget_dispatcher.h"

// Hooks may stay unset: without canReceiveInput or gameRuns the widget takes input, and without a
// clock the time is 0.
KrTextWidgetHost krTextWidgetHost;

namespace {

constexpr Uint32 kDoubleClickMs = 499;
constexpr int kShiftKeys = KMOD_LSHIFT | KMOD_RSHIFT;

// A colour of exactly 0 counts as unset and becomes opaque black; other values, even with a zero
// top byte, pass unchanged.
uint32_t opaqueWhenZero(uint32_t colour)
{
    return colour == 0 ? 0xFF000000u : colour;
}

bool isNavigation(SDLKey key)
{
    switch (key) {
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN: return true;
    default: return false;
    }
}

std::vector<Uint16> terminated(const std::vector<Uint16>& codes)
{
    std::vector<Uint16> out(codes);
    out.push_back(0);
    return out;
}

}  // namespace

KrTextWidget::KrTextWidget(const KrTextWidgetSettings& s, void* owner) : KrWidget(s.scheme), settings(s)
{
    userData = owner;
    settings.borderColour = opaqueWhenZero(settings.borderColour);
    settings.cursorColour = opaqueWhenZero(settings.cursorColour);
    settings.plateColour = opaqueWhenZero(settings.plateColour);
    scheme.primary = settings.borderColour;
    scheme.secondary = settings.cursorColour;
    scheme.freeWord = reinterpret_cast<uintptr_t>(settings.font);
    if (!owner) {
        const SDLKey keys[] = {SDLK_c, SDLK_v, SDLK_x, SDLK_z, SDLK_y, SDLK_r};
        for (SDLKey k : keys) KrWidgetDispatcher::Instance()->AddCtrlAccelerator(this, k);
    }
}

// The children are nodes of the tree and go with it; the resources they
// show go here.
KrTextWidget::~KrTextWidget() = default;

bool KrTextWidget::OwnerTakesInput() const
{
    return !userData || !krTextWidgetHost.canReceiveInput || krTextWidgetHost.canReceiveInput(userData);
}

void KrTextWidget::AddedToTree()
{
    KrWidget::AddedToTree();
    KrNodeTree* tree = Tree();
    // The holder doubles as the mark that the children exist, so entering a tree again does not
    // build them twice.
    if (!tree || holder) return;
    holder = new KrImNode;
    tree->AddNode(holder, this);

    const int32_t w = settings.width, h = settings.height;
    // An editable widget gets a plate even without asking when the top byte of its colour is
    // exactly 1. A colour given as 0 does not qualify, since the constructor has made its top byte
    // 255.
    if (settings.plate || (settings.editable && (settings.plateColour >> 24) == 1)) {
        plateResource.reset(new KrBoxResource("TextWidget Plate", w, h, settings.plateColour, KR_BOX_FILLED));
        plateBox = new KrBox(plateResource.get());
        plateBox->SetUserData(userData);
        tree->AddNode(plateBox, holder);
    }

    const int32_t fontHeight = settings.font ? settings.font->FontHeight() : 0;
    // Editable text stays left-aligned, because the cursor and the mouse columns are measured from
    // the left edge of the text box.
    const int32_t alignment = settings.editable || !userData ? 0 : settings.alignment;
    // A border takes one pixel on each side. A single-line box is as high as its font, which gives
    // one visible line, and is centred: height 30 with font height 16 puts it at y = 7.
    textBox = new KrTextBox(settings.font, settings.bordered ? w - 2 : w, settings.multiLine ? h : fontHeight, 0,
                            alignment, userData);
    const int32_t x = settings.bordered ? 1 : 0;
    const int32_t y = settings.multiLine ? (settings.bordered ? 1 : 0) : (h - fontHeight) / 2;
    textBox->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
    tree->AddNode(textBox, holder);

    if (settings.bordered) {
        bevel.reset(new KrBevelElement);
        bevel->Build(w, h, settings.borderColour, userData);
        bevel->AddToTree(holder);
        bevel->Place();
    }

    // Authoring views do not take input.
    if (userData && krTextWidgetHost.gameRuns && !krTextWidgetHost.gameRuns()) return;
    TakeInput();
}

void KrTextWidget::TakeInput()
{
    // An existing cursor means input is already set up, so a second call does nothing.
    if (!settings.editable || cursorBox || !textBox || !krEngine) return;
    KrNodeTree* tree = krEngine->Tree();
    const int32_t fontHeight = settings.font ? settings.font->FontHeight() : 0;
    KrWidgetDispatcher::Instance()->AddWidget(this);
    cursorResource.reset(
        new KrBoxResource("KrTextWidget cursor", 2, std::max(fontHeight, 1), settings.cursorColour, KR_BOX_FILLED));
    cursorBox = new KrBox(cursorResource.get());
    cursorBox->SetZDepth(CURSOR_DEPTH);
    cursorBox->SetVisible(0);
    cursorBox->SetUserData(userData);
    tree->AddNode(cursorBox, textBox);
    if (settings.takesFocus) KrWidgetDispatcher::Instance()->SetKeyFocus(this);
    PositionCursor();
}

void KrTextWidget::SetLineText(int line, const vekString& text)
{
    if (!textBox) return;
    textBox->SetTextLine(text, line);
    if (settings.editable) cursorColumn = textBox->LineLength(line);
    PositionCursor();
}

void KrTextWidget::GetLineText(int line, vekString& text) const
{
    // Outside the lines the caller's text is left as it was, not emptied.
    if (!textBox || line < 0 || line >= textBox->LineCount()) return;
    text = vekString(textBox->LineText(line));
    text.NarrowIfPossible();
}

void KrTextWidget::PositionCursor()
{
    if (!settings.editable || !cursorBox || !textBox) return;
    cursorColumn = std::max(0, std::min(cursorColumn, textBox->LineLength(cursorLine)));
    // Keeps the pointer inside the codes when the line is shorter than the horizontal start: start
    // 5 on a text of 3 gives 3, the closing 0.
    const int from = std::min(horizontalStart, textBox->TextLength(cursorLine));
    const int x = settings.font->StringWidth16N(textBox->LineText(cursorLine) + from, cursorColumn);
    cursorBox->SetVisible(settings.takesFocus ? KR_VISIBLE : 0);
    cursorBox->SetPos(x * KR_FIXED_ONE, textBox->LineHeight() * cursorRow * KR_FIXED_ONE);
    const bool moved = cursorLine != reportedLine;
    // Stored before the listeners run, so one that comes back here does not get the same line
    // change again.
    reportedLine = cursorLine;
    if (moved) NotifyListeners(EVENT_LINE, 0, 0);
}

void KrTextWidget::KeyFocus(bool gained)
{
    if (!settings.editable) return;
    if (cursorBox) cursorBox->SetVisible(gained ? KR_VISIBLE : 0);
    // The setting now holds the current focus; PositionCursor reads it and so keeps the cursor
    // shown or hidden after later moves.
    settings.takesFocus = gained;
    if (gained) NotifyListeners(EVENT_FOCUS, 0, 0);
}

void KrTextWidget::SetHorizontalStart(int start)
{
    // The widget and the text box both hold the start; changing it here keeps the two equal.
    horizontalStart = start;
    textBox->RelayoutLines(start);
}

std::vector<Uint16> KrTextWidget::Codes(int line) const
{
    const Uint16* codes = textBox->LineText(line);
    return std::vector<Uint16>(codes, codes + textBox->TextLength(line));
}

void KrTextWidget::SetCodes(int line, const std::vector<Uint16>& codes)
{
    textBox->SetTextLine16(terminated(codes).data(), line);
}

void KrTextWidget::MoveLinesUp(int line)
{
    const int count = textBox->LineCount();
    for (int i = line; i + 1 < count; ++i) SetCodes(i, Codes(i + 1));
    SetCodes(count - 1, {});
}

void KrTextWidget::InsertCharacter(std::vector<Uint16>& codes, Uint16 character, int at)
{
    codes.insert(codes.begin() + at, character);
    if (character != '}') return;
    while (!codes.empty() && codes.back() == ' ') codes.pop_back();
    const size_t first =
        size_t(std::find_if(codes.begin(), codes.end(), [](Uint16 c) { return c != ' '; }) - codes.begin());
    // Only the "}" just typed, standing first on its line, is re-indented.
    if (first != size_t(at)) return;
    // The "{" that opens it: lines above, nearest first, each left to right.
    int depth = 1;
    // The depth counts closing braces still to be matched. If no opening brace is found, the line
    // keeps its indentation.
    for (int line = cursorLine - 1; line >= 0; --line) {
        const std::vector<Uint16> above = Codes(line);
        for (size_t column = 0; column < above.size(); ++column) {
            if (above[column] == '}')
                ++depth;
            else if (above[column] == '{' && --depth == 0) {
                // The brace goes under the column of its partner: with "{" at column 4, the line
                // becomes four blanks and "}".
                std::vector<Uint16> indented(column, ' ');
                indented.insert(indented.end(), codes.begin() + long(first), codes.end());
                codes.swap(indented);
                // One less than the end, because KeyEvent adds one after the insertion: four
                // blanks and "}" give 4 here and 5 afterwards, when the horizontal start is 0.
                cursorColumn = int(codes.size()) - horizontalStart - 1;
                return;
            }
        }
    }
}

void KrTextWidget::SplitLine(std::vector<Uint16>& codes)
{
    // A position past the end is cut to the length, so the new line starts empty.
    const size_t at = std::min(codes.size(), size_t(std::max(0, horizontalStart + cursorColumn)));
    const std::vector<Uint16> after(codes.begin() + long(at), codes.end());
    codes.resize(at);
    SetCodes(cursorLine, codes);
    cursorColumn = 0;
    SetHorizontalStart(0);
    ++cursorLine;
    ++cursorRow;
    if (cursorRow >= textBox->VisibleLines()) {
        cursorRow = textBox->VisibleLines() - 1;
        if (cursorLine < textBox->LineCount()) {
            textBox->ScrollDown();
        } else if (cursorLine == textBox->LineCount()) {
            // The cursor has passed the last line; the window cannot scroll there until the line
            // exists.
            SetCodes(cursorLine, {});
            textBox->ScrollDown();
        }
    }
    const int count = textBox->LineCount();
    if (cursorLine < count) {
        SetCodes(count, Codes(count - 1));
        for (int i = count - 1; i > cursorLine; --i) SetCodes(i, Codes(i - 1));
        SetCodes(cursorLine, after);
    } else {
        cursorLine = count - 1;
    }
}

bool KrTextWidget::KeyEvent(const SDL_Event& event)
{
    if (!settings.editable || !OwnerTakesInput()) return true;
    if (!krEngine || !textBox || event.type != SDL_KEYDOWN) return false;
    const SDLKey key = event.key.keysym.sym;
    const bool multi = settings.multiLine;
    if (!multi && (key == SDLK_UP || key == SDLK_DOWN || key == SDLK_PAGEUP || key == SDLK_PAGEDOWN)) return false;

    const int shown = textBox->LineLength(cursorLine);
    cursorColumn = std::max(0, std::min(cursorColumn, shown));
    std::vector<Uint16> codes = Codes(cursorLine);
    const int length = int(codes.size());
    // Turns a cursor column into an index into the codes, held between 0 and the length before the
    // edit.
    auto at = [&](int column) { return std::min(length, std::max(0, horizontalStart + column)); };

    switch (key) {
    case SDLK_BACKSPACE:
        // The character before the cursor is scrolled out of view: with start 3 and column 0,
        // index 2 is erased and the start becomes 2. The erasure below needs a column above 0, so
        // one press removes one character at most.
        if (horizontalStart > 0 && cursorColumn == 0 && horizontalStart <= length) {
            codes.erase(codes.begin() + (horizontalStart - 1));
            SetCodes(cursorLine, codes);
            SetHorizontalStart(horizontalStart - 1);
        }
        if (cursorColumn > 0 && at(cursorColumn) > 0) {
            codes.erase(codes.begin() + (at(cursorColumn) - 1));
            --cursorColumn;
        }
        SetCodes(cursorLine, codes);
        // An empty line goes; a line whose first glyph only is too wide
        // for the box keeps its text.
        if (codes.empty()) {
            SetHorizontalStart(0);
            MoveLinesUp(cursorLine);
        }
        break;
    case SDLK_DELETE:
        if (cursorColumn < shown && at(cursorColumn) < length) codes.erase(codes.begin() + at(cursorColumn));
        SetCodes(cursorLine, codes);
        if (codes.empty()) MoveLinesUp(cursorLine);
        break;
    case SDLK_LEFT:
        if (horizontalStart > 0 && cursorColumn == 0)
            SetHorizontalStart(horizontalStart - 1);
        else if (cursorColumn > 0)
            --cursorColumn;
        break;
    case SDLK_RIGHT:
        if (cursorColumn >= shown) {
            // The start stops where the end of the text is in view: 12 characters with 8 shown
            // allow a start of up to 4, the same place End jumps to.
            if (horizontalStart < length - shown) SetHorizontalStart(horizontalStart + 1);
        } else {
            ++cursorColumn;
        }
        break;
    case SDLK_HOME:
        cursorColumn = 0;
        SetHorizontalStart(0);
        break;
    case SDLK_END:
        SetHorizontalStart(length - shown);
        cursorColumn = shown;
        break;
    case SDLK_UP:
        if (cursorLine > 0) {
            --cursorLine;
            // When the row leaves the window, the window scrolls instead, so the cursor line stays
            // on its row.
            if (--cursorRow < 0) {
                cursorRow = 0;
                textBox->ScrollUp();
            }
        }
        break;
    case SDLK_DOWN:
        if (cursorLine + 1 < textBox->LineCount()) {
            ++cursorLine;
            if (++cursorRow >= textBox->VisibleLines()) {
                cursorRow = textBox->VisibleLines() - 1;
                textBox->ScrollDown();
            }
        }
        break;
    case SDLK_PAGEUP:
        cursorLine = std::max(0, cursorLine - textBox->PageUp());
        MoveToRow(cursorLine - textBox->FirstLine());
        break;
    case SDLK_PAGEDOWN:
        cursorLine = std::min(textBox->LineCount() - 1, cursorLine + textBox->PageDown());
        MoveToRow(cursorLine - textBox->FirstLine());
        break;
    case SDLK_RETURN:
        // Sent before the split, so listeners still see the line whole.
        NotifyListeners(EVENT_RETURN, 0, reinterpret_cast<intptr_t>(&event));
        if (multi) SplitLine(codes);
        break;
    default: {
        const Uint16 character = event.key.keysym.unicode;
        // Keys that yield no character or a control code change nothing and are not reported as
        // typed.
        if (character < 32) return false;
        InsertCharacter(codes, character, at(cursorColumn));
        SetCodes(cursorLine, codes);
        ++cursorColumn;
        // With 10 characters shown and an 11th typed at the end, column 11 is past the 10 that
        // fit: the start moves to 1 and PositionCursor cuts the column to 10, which is again index
        // 11.
        if (cursorColumn > textBox->LineLength(cursorLine)) SetHorizontalStart(horizontalStart + 1);
        NotifyListeners(EVENT_TYPED, intptr_t(key), reinterpret_cast<intptr_t>(&event));
        break;
    }
    }
    PositionCursor();
    if (isNavigation(key)) {
        // Moving without Shift drops the anchor, which MouseMove needs for dragging.
        if (!(SDL_GetModState() & kShiftKeys)) {
            hasAnchor = false;
        } else {
            hasAnchor = true;
        }
    }
    return true;
}

void KrTextWidget::MoveToRow(int row)
{
    cursorRow = std::max(0, std::min(row, textBox->VisibleLines() - 1));
}

void KrTextWidget::MouseIn(bool, bool in)
{
    if (!settings.editable || !holder) return;
    // Only entering is refused; leaving still resets the colour, so a highlight cannot stay behind
    // when the owner stops taking input.
    if (in && !OwnerTakesInput()) return;
    holder->SetColor(in ? scheme.highlight : KrColorFilter());
}

void KrTextWidget::MouseClick(int code, int x, int y)
{
    if (!settings.editable || !textBox || !OwnerTakesInput()) return;
    if (code == 1) {
        const Uint32 now = krTextWidgetHost.clock ? krTextWidgetHost.clock() : 0;
        // The unsigned difference stays right when the clock wraps around. A double click resets
        // the time to 0, so that a third quick click does not normally pair with the second.
        const bool doubleClick = now - lastClickTime <= kDoubleClickMs;
        lastClickTime = doubleClick ? 0 : now;
        // In the widget's own pixels (a border does not shift them); columns
        // count from the horizontal start.
        const int row = std::max(0, std::min(y / textBox->LineHeight(), textBox->VisibleLines() - 1));
        cursorLine = std::max(0, std::min(cursorLine + row - cursorRow, textBox->LineCount() - 1));
        cursorRow = row;
        const std::vector<Uint16> codes = Codes(cursorLine);
        cursorColumn = textBox->LineLength(cursorLine);
        int g = 0;
        for (int i = 1; horizontalStart + i <= int(codes.size()); ++i) {
            const int h = settings.font->StringWidth16N(&codes[size_t(horizontalStart + i - 1)], 1);
            g += h;
            if (g - h <= x && x < g) {
                // The nearer edge of the glyph wins: with glyphs 10 wide, x = 14 lies in the
                // second, whose middle is 15, and gives column 1, while x = 16 gives 2. A click
                // right of the text keeps the end of the line.
                cursorColumn = x <= g - h / 2 ? i - 1 : i;
                break;
            }
        }
        PositionCursor();
        KrWidgetDispatcher::Instance()->SetKeyFocus(this);
        if (!doubleClick) hasAnchor = true;
    } else if (code == 0) {
        hasAnchor = false;
    } else if (code == 3) {
        int32_t sx, sy;
        ObjectToScreen(x, y, &sx, &sy);
        NotifyListeners(EVENT_RIGHT_PRESS, krFixedToPixel(sx), krFixedToPixel(sy));
    }
}

void KrTextWidget::MouseMove(bool down, int x, int y)
{
    if (!settings.editable || !textBox || !down || !hasAnchor) return;
    const int visible = textBox->VisibleLines();
    // Scales y to a row: height 60 with 4 visible lines puts y = 35 on row 2. The 64-bit product
    // cannot overflow.
    int row = settings.height > 0 ? int((int64_t(visible) * y) / settings.height) : 0;
    if (y < 0 && row == 0) row = -1;  // floor, not truncation
    // On an edge row the window scrolls by a line and the cursor starts
    // from the new first line, so that its line stays the one on its row.
    if (visible > 1 && (row >= visible - 1 || row <= 0)) {
        if (row > 0) {
            textBox->ScrollDown();
            row = visible - 1;
        } else {
            textBox->ScrollUp();
            row = 0;
        }
        cursorLine = textBox->FirstLine();
        cursorRow = 0;
    }
    row = std::max(0, std::min(row, visible - 1));
    cursorLine = std::max(0, std::min(cursorLine + row - cursorRow, textBox->LineCount() - 1));
    cursorRow = row;
    const int from = std::min(horizontalStart, textBox->TextLength(cursorLine));
    const Uint16* codes = textBox->LineText(cursorLine) + from;
    const int count = textBox->TextLength(cursorLine) - from;
    cursorColumn = textBox->LineLength(cursorLine);
    int width = 0;
    for (int i = 0; i <= count; ++i) {
        // Unlike a click, a drag takes the first glyph edge at or beyond x: with glyphs 10 wide, x
        // = 14 gives column 2. The loop includes count so that the end of the text can be reached.
        if (width >= x) {
            cursorColumn = i;
            break;
        }
        if (i < count) width += settings.font->StringWidth16N(codes + i, 1);
    }
    PositionCursor();
}
