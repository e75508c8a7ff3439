// The image of frame-like actors (the world root, the view, regions) and,
// until canvas images are built, of canvas actors: a rectangle of a given
// size at the node's position. It shows a canvas resource's pixels when it
// has one, otherwise nothing; the rectangle is its bounds.
#pragma once
#include "sprite/image.h"

class Actor;
class KrCanvasResource;

class SlowCanvas : public KrImage {
public:
    explicit SlowCanvas(Actor* owner, KrCanvasResource* pixels = nullptr);
    ~SlowCanvas() override;

    void CalcTransform() override;
    void Draw(KrPaintTarget* target, const KrRect& clip) override;
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override;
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
    KrCanvasResource* pixels;
    int32_t width = 0, height = 0;
    uint8_t fullScreen = 0;
};
