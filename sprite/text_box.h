// Lines of text shown as glyph sprites of a font.
//
// Every line keeps its text as 16-bit codes ending in 0, and a fit count:
// how many of its characters fit into the box's width. Only the lines of
// the window (first line .. first line + visible lines - 1) have a line
// node (depth 0x10000 + line, under the box) with one sprite per shown
// character below it; the other lines keep only their codes. Every line
// shows its characters from the horizontal start on.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>
#include "core/string.h"
#include "sprite/im_node.h"

class KrFontResource;
class KrSprite;

class KrTextBox : public KrImNode {
public:
    enum { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
    enum { LINE_NODE_DEPTH = 0x10000 };

    // A line height below 1 counts as 1 (a font without glyphs, or whose
    // glyph 0 has no height) and a negative height shows no line.
    KrTextBox(KrFontResource* font, int32_t width, int32_t height, int32_t lineSpacing, int32_t alignment,
              void* userData = nullptr);

    KrTextBox* ToTextBox() override { return this; }
    // Same font, size, spacing and alignment, no user data, the same texts.
    KrImNode* Clone() override;
    // Adds the glyphs' bounds to the dirty list while the box is visible.
    void Invalidate(bool before) override;
    void AddedToTree() override;

    // A negative line is ignored; a line past the count grows the lines.
    void SetTextLine(const vekString& text, int line);
    void SetTextLine(const char* text, int line);
    void SetTextLine16(const Uint16* codes, int line);

    // The line's codes ("" outside the lines).
    const Uint16* LineText(int line) const;
    // Characters without the 0; 0 outside the lines.
    int TextLength(int line) const;
    // The characters shown: min(fit count, text length); 0 outside.
    int LineLength(int line) const;

    // Builds or updates a window line's sprites.
    void LayoutLine(int line);
    // Stores the horizontal start and sets every line again.
    void RelayoutLines(int horizontalStart);
    // Move the window by a line; the new first line.
    int ScrollDown();
    int ScrollUp();
    // Move the window by up to visible lines; the lines moved.
    int PageDown();
    int PageUp();

    KrFontResource* Font() const { return font; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int32_t LineHeight() const { return lineHeight; }
    int32_t VisibleLines() const { return visibleLines; }
    int32_t LineCount() const { return int32_t(lines.size()); }
    int32_t FirstLine() const { return firstLine; }
    int32_t HorizontalStart() const { return horizontalStart; }
    int FitCount(int line) const { return Has(line) ? lines[size_t(line)].fit : 0; }
    int32_t TextWidth(int line) const { return Has(line) ? lines[size_t(line)].textWidth : 0; }
    // The line's node (null while it has none) and the sprite of character i.
    KrImNode* LineNode(int line) const { return Has(line) ? lines[size_t(line)].node : nullptr; }
    KrSprite* GlyphSprite(int line, int i) const;

private:
    struct Line {
        std::vector<Uint16> text{0};
        KrImNode* node = nullptr;
        std::vector<KrSprite*> glyphs;
        int32_t textWidth = 0;
        uint16_t fit = 0;
    };

    bool Has(int line) const { return line >= 0 && size_t(line) < lines.size(); }
    bool InWindow(int line) const { return line >= firstLine && line < firstLine + visibleLines && Has(line); }
    // Sets a line from widened codes; equalAllowed is false for a narrow
    // text holding a byte of 0x80 or more.
    void SetLine(const Uint16* codes, int length, int line, bool equalAllowed);
    int ComputeFit(const Uint16* codes, int length);
    void HideGlyphs(Line& l, int from, int to);
    // Drops the window's line nodes, moves the window, lays it out again.
    void MoveWindow(int newFirst);

    KrFontResource* font;
    int32_t width, height;
    int32_t alignment;
    int32_t lineSpacing;
    int32_t lineHeight;
    int32_t visibleLines;
    std::vector<Line> lines;
    int32_t firstLine = 0;
    int32_t horizontalStart = 0;
    int32_t laidOutFirstLine = 0;
    int32_t laidOutHorizontalStart = 0;
};
