// The pixel-less image of frame-like actors (the world root, the view,
// regions, the activation-events canvas): a rectangle of a logical size at
// the node's position that draws nothing. It is never a canvas; canvas
// actors show a KrCanvas. A point hits it anywhere inside, only near its
// edges, or as its owner actor's HitTest says, by the kind's rules.
#pragma once
#include "sprite/image.h"

class Actor;

class SlowCanvas : public KrImage {
public:
    // 100 x 100, not hit-testable, hit anywhere inside once it is.
    explicit SlowCanvas(Actor* owner);

    bool HitTest(int x, int y, int flags, KrImageList* results) override;
    void CalcTransform() override;
    void Draw(KrPaintTarget*, const KrRect&) override {}
    // The rectangle at the node's position, whether or not full screen.
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override { return nullptr; }
    // A side below the minimum keeps the old one; the bounds follow and
    // the owner's record gets the size.
    void SetSize(int w, int h) override;
    // (x, y) in whole pixels: each side below the minimum keeps the old
    // side and the old position on its axis.
    void SetPosSize(int x, int y, int w, int h) override;

    // With wholeRectangle false: the owner's HitTest when delegated, else
    // the points within borderWidth pixels of an edge.
    void SetHitRules(bool wholeRectangle, bool delegated, int32_t borderWidth);
    void SetMinimumSize(int32_t w, int32_t h);

    int Width() const { return width; }
    int Height() const { return height; }
    Actor* Owner() const { return owner; }
    // Full-screen frames (the world root's) have the screen as their
    // bounds, whatever their own size.
    void SetFullScreen(bool on) { fullScreen = on ? 1 : 0; }
    bool IsFullScreen() const { return fullScreen != 0; }
    void SetScreenSize(int32_t w, int32_t h);

private:
    void SizeChanged();

    Actor* owner;
    int32_t width = 100, height = 100;
    int32_t screenWidth = 0, screenHeight = 0;
    uint8_t fullScreen = 0;
    uint8_t wholeRectangle = 1;
    uint8_t delegated = 0;
    int32_t borderWidth = 2;
    int32_t minWidth = 0, minHeight = 0;
};
