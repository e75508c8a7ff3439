/*
 * Keeps lines of text as 16-bit codes and turns those inside the window into glyph sprites. The
 * setters lead to SetLine, which measures and stores the codes and, once the box is in a tree,
 * calls LayoutLine; text set earlier is laid out by AddedToTree. Scrolling by line or page goes
 * through MoveWindow, which rebuilds the window's nodes. The two laidOut fields record the scroll
 * position the sprites were built for, and SetLine compares them before it skips unchanged text.
 */
#include "sprite/text_box.h"
#include <algorithm>
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/sprite.h"

namespace {

const Uint16 kEmptyLine[1] = {0};

int codeLength(const Uint16* codes)
{
    int n = 0;
    while (codes && codes[n]) ++n;
    return n;
}

}  // namespace

KrTextBox::KrTextBox(KrFontResource* f, int32_t w, int32_t h, int32_t spacing, int32_t align, void* owner)
    : font(f), width(w), height(h), alignment(align), lineSpacing(spacing)
{
    userData = owner;
    // At least 1, because the next line divides by it.
    lineHeight = std::max(1, (font ? font->FontHeight() : 0) + lineSpacing);
    visibleLines = std::max(0, height / lineHeight);
    // From two visible lines on there is one spare: height 50 with line height 16 gives 3 visible
    // lines and 4 lines in all, so the window can scroll at once.
    lines.resize(size_t(visibleLines >= 2 ? visibleLines + 1 : visibleLines));
}

KrSprite* KrTextBox::GlyphSprite(int line, int i) const
{
    if (!Has(line) || i < 0 || size_t(i) >= lines[size_t(line)].glyphs.size()) return nullptr;
    return lines[size_t(line)].glyphs[size_t(i)];
}

KrImNode* KrTextBox::Clone()
{
    KrTextBox* copy = new KrTextBox(font, width, height, lineSpacing, alignment, nullptr);
    for (size_t i = 0; i < lines.size(); ++i) copy->SetTextLine16(lines[i].text.data(), int(i));
    return copy;
}

void KrTextBox::Invalidate(bool)
{
    if (!Tree() || !IsVisibleInTree()) return;
    for (const Line& l : lines) {
        if (!l.node) continue;
        KrRect all;
        for (KrImNode* c = l.node->FirstChild(); c; c = c->NextSibling()) {
            if (c->Bounds().IsEmpty()) continue;
            if (all.IsEmpty())
                all = c->Bounds();
            else
                unionRect(all, c->Bounds());
        }
        if (!all.IsEmpty()) Tree()->Engine()->DirtyList()->AddRect(all);
    }
}

void KrTextBox::AddedToTree()
{
    KrImNode::AddedToTree();
    for (size_t i = 0; i < lines.size(); ++i) LayoutLine(int(i));
    laidOutFirstLine = firstLine;
    laidOutHorizontalStart = horizontalStart;
}

void KrTextBox::SetTextLine(const vekString& text, int line)
{
    if (text.GetForm() == 1) {
        SetTextLine16(text.GetWideBuf(), line);
        return;
    }
    vekString narrow(text);
    SetTextLine(narrow.GetCharBuf(), line);
}

void KrTextBox::SetTextLine(const char* text, int line)
{
    std::vector<Uint16> codes;
    bool highByte = false;
    for (const char* p = text; p && *p; ++p) {
        codes.push_back(widenChar(*p));
        highByte = highByte || (static_cast<unsigned char>(*p) >= 0x80);
    }
    codes.push_back(0);
    SetLine(codes.data(), int(codes.size()) - 1, line, !highByte);
}

void KrTextBox::SetTextLine16(const Uint16* codes, int line)
{
    const int length = codeLength(codes);
    SetLine(codes ? codes : kEmptyLine, length, line, length > 0);
}

int KrTextBox::ComputeFit(const Uint16* codes, int length)
{
    // With width 50 and four glyphs of 20, the prefixes 20, 40 and 60 stop the loop at n = 3. Font
    // kind 0 drops the glyph that crosses the edge and returns 2; other kinds keep it and return
    // 3.
    if (font->StringWidth16N(codes, length) <= width) return length;
    // The first n whose prefix is wider than the box; prefix widths add up.
    int n = 0;
    int prefix = 0;
    while (n < length && prefix <= width) prefix += font->StringWidth16N(codes + n++, 1);
    if (prefix <= width) n = length;
    return font->FontKind() == 0 && n >= 1 ? n - 1 : n;
}

void KrTextBox::SetLine(const Uint16* codes, int length, int line, bool equalAllowed)
{
    if (line < 0) return;
    if (size_t(line) >= lines.size()) lines.resize(size_t(line) + 1);
    Line& l = lines[size_t(line)];
    // The codes may be this line's own buffer, as when RelayoutLines sets a line to itself. A
    // vector must not be assigned from its own range, so a copy is made first and the second call
    // takes the normal path.
    if (codes >= l.text.data() && codes < l.text.data() + l.text.size()) {
        std::vector<Uint16> own(codes, codes + length);
        own.push_back(0);
        SetLine(own.data(), length, line, equalAllowed);
        return;
    }
    // Equal text may be skipped only while the sprites match the scroll position; after a new
    // horizontal start the same codes need a new layout.
    const bool scrollUnchanged = firstLine == laidOutFirstLine && horizontalStart == laidOutHorizontalStart;
    if (scrollUnchanged && equalAllowed && int(l.text.size()) == length + 1 &&
        std::equal(codes, codes + length, l.text.begin()))
        return;
    // Sprites are hidden, not deleted, so that LayoutLine can reuse them; those the new text does
    // not need stay hidden.
    HideGlyphs(l, 0, int(l.glyphs.size()));
    l.fit = uint16_t(std::min(font ? ComputeFit(codes, length) : 0, 0xFFFF));
    l.text.assign(codes, codes + length);
    l.text.push_back(0);
    if (Tree()) LayoutLine(line);
}

const Uint16* KrTextBox::LineText(int line) const
{
    return Has(line) ? lines[size_t(line)].text.data() : kEmptyLine;
}

int KrTextBox::TextLength(int line) const
{
    return Has(line) ? int(lines[size_t(line)].text.size()) - 1 : 0;
}

int KrTextBox::LineLength(int line) const
{
    return Has(line) ? std::min(int(lines[size_t(line)].fit), TextLength(line)) : 0;
}

void KrTextBox::HideGlyphs(Line& l, int from, int to)
{
    for (int j = std::max(from, 0); j < to && size_t(j) < l.glyphs.size(); ++j)
        if (l.glyphs[size_t(j)]) l.glyphs[size_t(j)]->SetVisible(0);
}

void KrTextBox::LayoutLine(int line)
{
    // Glyphs are nodes of the tree: only a box in the tree lays out.
    if (!font || !parent || !InWindow(line) || !Tree()) return;
    Line& l = lines[size_t(line)];
    const int length = TextLength(line);
    if (l.glyphs.size() < size_t(length)) l.glyphs.resize(size_t(length), nullptr);
    l.textWidth = font->StringWidth16(l.text.data());
    int32_t offset = 0;
    if (alignment == ALIGN_CENTER)
        offset = (width - l.textWidth) / 2;
    else if (alignment == ALIGN_RIGHT)
        offset = width - l.textWidth;
    if (length == 0) return;

    KrNodeTree* tree = Tree();
    if (!l.node) {
        l.node = new KrImNode;
        l.node->SetZDepth(LINE_NODE_DEPTH + line);
        tree->AddNode(l.node, this);
        l.node->SetPos(offset * KR_FIXED_ONE, (line - firstLine) * lineHeight * KR_FIXED_ONE);
    }

    // With 10 characters, start 3 and a line length of 5, the indices 3 to 7 are laid out; the pen
    // starts at 0, so character 3 stands at the left edge.
    const int end = std::min(length, horizontalStart + LineLength(line));
    KrAction* glyphs = font->ActionAt(0);
    // Blank glyphs are told by their frame in "NONE"; a font whose glyph
    // action has another name is told by the glyph's own frame.
    KrAction* named = font->GetAction("NONE");
    int32_t pen = 0;
    for (int j = std::max(horizontalStart, 0); j < end; ++j) {
        const Uint16 code = l.text[size_t(j)];
        const int index = font->GlyphIndex(code);
        KrFrame* glyph = index >= 0 ? glyphs->GetFrame(index) : nullptr;
        KrFrame* shape = named && named->GetFrame(index) ? named->GetFrame(index) : glyph;
        KrSprite*& sprite = l.glyphs[size_t(j)];
        if (!glyph || shape->width < 1) {
            if (sprite) sprite->SetVisible(0);
        } else {
            if (!sprite) {
                sprite = new KrSprite(font, userData);
                tree->AddNode(sprite, l.node);
            }
            sprite->SetHitTest(userData != nullptr);
            sprite->SetFrame(index);
            sprite->SetVisible(KR_VISIBLE);
            sprite->SetPos(pen * KR_FIXED_ONE, 0);
            sprite->SetZDepth(j);
        }
        // A character without a visible sprite still moves the pen, so those after it keep their
        // distance.
        if (code == font->BlankCode() || !glyph)
            pen += font->SpaceWidth();
        else
            pen += glyph->deltaX;
    }
    HideGlyphs(l, 0, horizontalStart);
    HideGlyphs(l, end, int(l.glyphs.size()));
}

void KrTextBox::RelayoutLines(int start)
{
    // Stored before the loop but recorded as laid out only after it: the mismatch makes SetLine
    // lay out lines whose text has not changed.
    horizontalStart = start;
    for (size_t i = 0; i < lines.size(); ++i) SetTextLine16(lines[i].text.data(), int(i));
    laidOutHorizontalStart = horizontalStart;
}

void KrTextBox::MoveWindow(int newFirst)
{
    for (int line = firstLine; line < firstLine + visibleLines && Has(line); ++line) {
        Line& l = lines[size_t(line)];
        // The sprites hang below the line node and go with it, so the pointers are dropped too; a
        // later layout would otherwise use deleted nodes.
        l.glyphs.clear();
        if (l.node && Tree()) Tree()->DeleteNode(l.node);
        l.node = nullptr;
    }
    firstLine = newFirst;
    for (int line = firstLine; line < firstLine + visibleLines && Has(line); ++line) LayoutLine(line);
    laidOutFirstLine = firstLine;
}

int KrTextBox::ScrollDown()
{
    if (firstLine + visibleLines < LineCount()) MoveWindow(firstLine + 1);
    return firstLine;
}

int KrTextBox::ScrollUp()
{
    if (firstLine > 0) MoveWindow(firstLine - 1);
    return firstLine;
}

int KrTextBox::PageDown()
{
    if (firstLine + visibleLines >= LineCount()) return 0;
    const int old = firstLine;
    MoveWindow(std::min(firstLine + visibleLines, LineCount() - visibleLines));
    return firstLine - old;
}

int KrTextBox::PageUp()
{
    if (firstLine <= 0) return 0;
    const int old = firstLine;
    MoveWindow(std::max(0, firstLine - visibleLines));
    return old - firstLine;
}
