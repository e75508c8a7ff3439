// The pixel-less image of frame-like actors (the world root, the view,
// regions): a rectangle of a given size at the node's position that draws
// nothing. It is never a canvas; canvas actors show a KrCanvas.
#pragma once
#include "sprite/image.h"

class Actor;

class SlowCanvas : public KrImage {
public:
    explicit SlowCanvas(Actor* owner);

    void CalcTransform() override;
    void Draw(KrPaintTarget*, const KrRect&) override {}
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override { return nullptr; }
    void SetSize(int w, int h) override;
    // (x, y) in whole pixels.
    void SetPosSize(int x, int y, int w, int h) override;

    int Width() const { return width; }
    int Height() const { return height; }
    Actor* Owner() const { return owner; }
    // Full-screen frames (the world root's) cover the window whatever their
    // own size; the player draws none of them.
    void SetFullScreen(bool on) { fullScreen = on ? 1 : 0; }
    bool IsFullScreen() const { return fullScreen != 0; }

private:
    Actor* owner;
    int32_t width = 0, height = 0;
    uint8_t fullScreen = 0;
};
