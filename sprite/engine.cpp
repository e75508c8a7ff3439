#include "sprite/engine.h"
#include "core/reader_settings.h"
#include "sprite/bounds_grid.h"
#include "sprite/blit.h"
#include "sprite/box.h"
#include "sprite/sprite_frame.h"
#include <algorithm>
#include <cstring>

KrSpriteEngine* krEngine = nullptr;

namespace {

// Reused from frame to frame, never shrunk.
std::vector<SDL_Rect> sdlRects;
KrRectList frameRects;
std::vector<KrImage*> drawnImages;
std::vector<KrRect> drawnBounds;
std::vector<KrRect> drawAreas;
KrBoundsGrid imageGrid;
std::vector<int> meeting;
struct Piece {
    int image, area;
};
std::vector<Piece> found, pieces;  // area by area, then in drawing order
std::vector<int> slots;            // per image where its pieces go

// Drawn in pieces, an image line is walked and blitted once for every
// piece it crosses, and each piece costs a call into every image that
// meets it. Once the changed tiles cover half the area around the
// rectangles, clearing and drawing that area whole costs less than the
// pixels the pieces leave out save.
bool worthDrawingWhole(const KrDirtyArea& area, const KrRectList& shown, const KrRect& around)
{
    const int64_t enough = int64_t(around.Width()) * around.Height();
    int64_t covered = 0;
    for (const KrRect& r : shown) covered += int64_t(r.Width()) * r.Height();
    // The tiles are counted only where the rectangles themselves are enough.
    if (2 * covered < enough) return false;
    covered = 0;
    for (const KrRect& r : shown) covered += std::min(area.MarkedPixels(r), int64_t(r.Width()) * r.Height());
    return 2 * covered >= enough;
}

// A cross is drawn only when the clip holds its centre, so what it leaves
// on the screen depends on the clips it was drawn with.
bool anyClipDependent(const std::vector<KrImage*>& images)
{
    for (KrImage* image : images) {
        KrBox* box = image->ToBox();
        if (box && box->BoxResource()->Kind() == KR_BOX_CROSS) return true;
    }
    return false;
}

// A flipped screen shows one buffer while the frame is drawn into another,
// which holds an older frame.
bool keepsPixels(const SDL_Surface* s)
{
    return !((s->flags & SDL_HWSURFACE) && (s->flags & SDL_DOUBLEBUF));
}

// Keeps the screen locked for one frame and releases it on every way out.
class ScreenLock {
public:
    ScreenLock(SDL_Surface* s, KrPaintTarget* t) : screen(s), target(t)
    {
        bool hardware = (s->flags & SDL_HWSURFACE) && !(s->flags & SDL_OPENGL);
        if (!hardware || (t->pixels && s->pixels)) return;
        if (SDL_LockSurface(s) == 0) {
            locked = true;
            t->pixels = static_cast<uint8_t*>(s->pixels);
        }
    }
    ~ScreenLock()
    {
        if (!locked) return;
        SDL_UnlockSurface(screen);
        if (screen->locked == 0) target->pixels = nullptr;
    }

private:
    SDL_Surface* screen;
    KrPaintTarget* target;
    bool locked = false;
};

// Frames read their on-demand pixels from the vault's container.
SDL_RWops* vaultStream()
{
    return krEngine && krEngine->Vault() ? krEngine->Vault()->Stream() : nullptr;
}

// The collected images into the draw areas, image by image in tree order,
// each into every area it meets. The areas do not overlap, so the picture
// is the one that drawing area by area gives; taking the images in turn
// keeps each one's node and pixels at hand while its pieces are drawn.
// The pieces are found area by area, since there are far fewer areas than
// images, and then put in the images' order.
void drawInAreas(KrPaintTarget* target)
{
    if (drawAreas.empty()) return;
    if (drawAreas.size() == 1) {
        for (size_t i = 0; i < drawnImages.size(); ++i)
            if (drawnBounds[i].Intersect(drawAreas[0])) drawnImages[i]->Draw(target, drawAreas[0]);
        return;
    }
    KrRect around = drawAreas[0];
    for (const KrRect& a : drawAreas) unionRect(around, a);
    imageGrid.Build(drawnBounds, around);
    found.clear();
    for (size_t a = 0; a < drawAreas.size(); ++a) {
        imageGrid.FindMeeting(drawAreas[a], &meeting);
        for (int i : meeting) found.push_back({i, int(a)});
    }
    // Sorted by image with a count per image, each image's areas kept in
    // their order.
    slots.assign(drawnImages.size() + 1, 0);
    for (const Piece& p : found) ++slots[size_t(p.image) + 1];
    for (size_t i = 1; i < slots.size(); ++i) slots[i] += slots[i - 1];
    pieces.resize(found.size());
    for (const Piece& p : found) pieces[size_t(slots[size_t(p.image)]++)] = p;
    for (const Piece& p : pieces) drawnImages[size_t(p.image)]->Draw(target, drawAreas[size_t(p.area)]);
}

}  // namespace

KrSpriteEngine::KrSpriteEngine(SDL_Surface* s)
{
    krEngine = this;
    Init(KrRect(0, 0, s->w - 1, s->h - 1), s);
}

KrSpriteEngine::~KrSpriteEngine()
{
    delete tree;
    tree = nullptr;
    delete vault;
    vault = nullptr;
    if (krEngine == this) krEngine = nullptr;
}

void KrSpriteEngine::Init(const KrRect& w, SDL_Surface* s)
{
    paintTarget.Reset(s);
    screen = s;
    screenRect = KrRect(0, 0, s->w - 1, s->h - 1);
    fillBackground = 1;
    fillColour = 0xFF000000u;
    window = w;
    intersectRect(window, screenRect);
    if (tree) dirtyList.Clear();
    dirtyList.SetWindow(window);
    dirtyList.AddRect(window);
    if (!vault) vault = new KrResourceVault();
    if (!tree) tree = new KrNodeTree(this);
    KrFrame::containerStream = vaultStream;
    if (paintTarget.openGL) InitOpenGL(s->w, s->h, 0, 0, 0);
}

void KrSpriteEngine::ResetVault()
{
    delete vault;
    vault = new KrResourceVault();
    dataFileMinorVersion = 0;
}

void KrSpriteEngine::FillBackground(const uint32_t* colour)
{
    fillBackground = colour ? 1 : 0;
    fillColour = colour ? *colour : 0xFF000000u;
    dirtyList.AddRect(window);
}

void KrSpriteEngine::ClearRect(const KrRect& r, bool wholeWindow)
{
    uint8_t red = uint8_t(fillColour >> 16), green = uint8_t(fillColour >> 8), blue = uint8_t(fillColour);
    // The whole-surface fill applies only when the window is the whole screen.
    if (wholeWindow && window == screenRect && red == 0 && green == 0 && blue == 0) {
        std::memset(paintTarget.pixels, 0, size_t(screen->pitch) * screen->h);
        return;
    }
    const Uint32 mapped = SDL_MapRGB(screen->format, red, green, blue);
    if (krFillRect(&paintTarget, r, mapped)) return;
    SDL_Rect sr = {Sint16(r.xmin), Sint16(r.ymin), Uint16(r.Width()), Uint16(r.Height())};
    SDL_FillRect(screen, &sr, mapped);
}

void KrSpriteEngine::Draw(KrRectList* rects)
{
    KrRectList& shown = rects ? *rects : frameRects;
    shown.clear();
    {
        ScreenLock lock(screen, &paintTarget);
        tree->Walk();
        if (!paintTarget.openGL) {
            for (int i = 0; i < dirtyList.Count(); ++i) shown.push_back(dirtyList.Rect(i));
            // A screen that could not be locked has no pixels to draw into;
            // the changed areas stay marked for the next frame.
            if (paintTarget.pixels && !shown.empty()) DrawRects(shown);
        } else {
            DrawOpenGLFrame();
        }
        dirtyList.Clear();
    }
    if (!shown.empty()) UpdateScreen(shown);
}

// Each rectangle is cleared and drawn as if on its own, the nodes in tree
// order. The dirty list keeps its rectangles disjoint, so the tree is
// walked once and each image drawn into the rectangles it meets. With the
// fill on, only the tiles that changed since they were last drawn are
// cleared and drawn again: the rest of a rectangle already holds what that
// would give, unless a node draws differently under another clip.
void KrSpriteEngine::DrawRects(const KrRectList& shown)
{
    KrDirtyArea& area = dirtyList.Area();
    KrRect all = shown[0];
    for (const KrRect& r : shown) unionRect(all, r);
    tree->CollectDrawn(all, &drawnImages, &drawnBounds);
    const bool changedOnly = fillBackground && keepsPixels(screen) && !anyClipDependent(drawnImages);
    drawAreas.clear();
    if (changedOnly && worthDrawingWhole(area, shown, all)) {
        // Every image that meets the bounds was collected, and outside the
        // rectangles the screen already holds what drawing would give.
        drawAreas.push_back(all);
    } else {
        for (const KrRect& r : shown) {
            if (changedOnly)
                area.Split(r, &drawAreas);
            else
                drawAreas.push_back(r);
        }
    }
    if (fillBackground)
        for (const KrRect& r : drawAreas) ClearRect(r, drawAreas.size() == 1 && r == window);
    drawInAreas(&paintTarget);
    for (const KrRect& r : shown) area.Forget(r);
}

void KrSpriteEngine::UpdateScreen(const KrRectList& rects)
{
    // An OpenGL screen shows its whole back buffer.
    if (paintTarget.openGL) {
        display.swapBuffers();
        return;
    }
    if (rects.empty()) return;
    if (sdlRects.size() < rects.size()) sdlRects.resize(rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
        const KrRect& r = rects[i];
        sdlRects[i] = {Sint16(r.xmin), Sint16(r.ymin), Uint16(r.Width()), Uint16(r.Height())};
    }
    if (screen->flags & SDL_FULLSCREEN) {
        display.flip(screen);
        return;
    }
    if (display.waitForRetrace) display.waitForRetrace();
    display.updateRects(screen, int(rects.size()), sdlRects.data());
}
