// The one sprite engine: sits on the screen surface, owns the node tree, the
// resource vault, the dirty list and the paint target, and draws a frame on
// request.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>
#include "sprite/dirty_rect.h"
#include "sprite/node_tree.h"
#include "sprite/paint.h"
#include "sprite/vault.h"

typedef std::vector<KrRect> KrRectList;

// How a drawn frame reaches the display; tests record the calls instead.
struct KrDisplayHooks {
    void (*updateRects)(SDL_Surface* screen, int count, SDL_Rect* rects) = SDL_UpdateRects;
    int (*flip)(SDL_Surface* screen) = SDL_Flip;
    // Set by the game runtime while it is in game mode.
    void (*waitForRetrace)() = nullptr;
    // Shows an OpenGL frame.
    void (*swapBuffers)() = SDL_GL_SwapBuffers;
};

class KrSpriteEngine {
public:
    explicit KrSpriteEngine(SDL_Surface* screen);
    ~KrSpriteEngine();
    KrSpriteEngine(const KrSpriteEngine&) = delete;
    KrSpriteEngine& operator=(const KrSpriteEngine&) = delete;

    void Init(const KrRect& window, SDL_Surface* screen);
    // colour 0xAARRGGBB turns the fill on; null turns it off.
    void FillBackground(const uint32_t* colour);
    // Replaces the vault by an empty one (a reload starts from nothing).
    void ResetVault();
    // Draws one frame; rects, when given, receives the rectangles shown.
    void Draw(KrRectList* rects = nullptr);
    void UpdateScreen(const KrRectList& rects);
    // On an OpenGL screen (opengl/engine.cpp): releases every texture and sets
    // the projection and drawing state; the clear colour is 0..1.
    void InitOpenGL(int width, int height, float red, float green, float blue);

    KrNodeTree* Tree() const { return tree; }
    KrResourceVault* Vault() const { return vault; }
    KrDirtyList* DirtyList() { return &dirtyList; }
    const KrRect& Window() const { return window; }
    const KrRect& ScreenBounds() const { return screenRect; }
    SDL_Surface* Screen() const { return screen; }
    KrPaintTarget* PaintTarget() { return &paintTarget; }
    bool FillsBackground() const { return fillBackground != 0; }
    uint32_t FillColour() const { return fillColour; }

    KrDisplayHooks display;

private:
    void ClearRect(const KrRect& r, bool wholeWindow);
    void DrawRects(const KrRectList& shown);
    // The whole tree through OpenGL, then the buffers are swapped.
    void DrawOpenGLFrame();

    SDL_Surface* screen = nullptr;
    KrDirtyList dirtyList;
    KrRect window;
    KrRect screenRect;
    KrNodeTree* tree = nullptr;
    KrResourceVault* vault = nullptr;
    KrPaintTarget paintTarget;
    uint8_t fillBackground = 1;
    uint32_t fillColour = 0;  // bytes blue, green, red, alpha
};

// The engine of the program, set by its constructor.
extern KrSpriteEngine* krEngine;
