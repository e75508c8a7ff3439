// The image that shows one frame of one animation of a sprite resource,
// optionally repeated across the window.
#pragma once
#include "sprite/image.h"
#include "sprite/sprite_resource.h"

class KrSprite : public KrImage {
public:
    // Repeat modes.
    enum { INFINITE_NONE = 0, INFINITE_X = 1, INFINITE_Y = 2, INFINITE_XY = 3 };

    KrSprite(KrSpriteResource* resource, void* owner = nullptr);

    KrSprite* ToSprite() override { return this; }
    bool HitTest(int x, int y, int flags, KrImageList* results) override;
    KrImNode* Clone() override;
    void CalcTransform() override;
    void Draw(KrPaintTarget* target, const KrRect& clip) override;
    void QueryBoundingBox(KrRect* box) override;
    KrResource* Resource() override { return resource; }

    // Limited to the action's frames; -1 when the action has none.
    void SetFrame(int index);
    void SetAction(const vekString& name);
    void SetActionById(uint32_t id);
    // Steps the frame when the action's timer is due; true when the step
    // lands on the last frame (forward) or on frame 0 (backward).
    bool AdvanceFrame(double framesPerSecond, bool forward);
    // Wraps an object pixel of a repeating sprite into its frame.
    void WrapHitPoint(int* px, int* py);

    void SetInfinite(int mode);
    int Infinite() const { return infiniteMode; }
    // The owner shows tiles: the sprite is then drawn only while it and
    // every ancestor are fully visible.
    void SetOwnerHasTiles(bool on) { ownerHasTiles = on ? 1 : 0; }

    int Frame() const { return frame; }
    KrAction* GetAction() const { return action; }
    KrSpriteResource* SpriteResource() const { return resource; }
    // The current frame, or null.
    KrFrame* CurrentFrame() const { return action ? action->GetFrame(frame) : nullptr; }
    // The current frame's collision map; a sprite has one only while its own
    // and its composite scale are both exactly 1.0.
    KrHitMask* CollisionMap()
    {
        if (!Transform().IsUnscaled() || !CompositeTransform().IsUnscaled()) return nullptr;
        KrFrame* f = CurrentFrame();
        return f ? f->CollisionMap() : nullptr;
    }

    // The current frame's bounds at the composite transform (empty without
    // a frame), as computing the transform gives them when not repeating.
    void BoundsFromFrame();

private:
    void LimitFrame();

    int32_t infiniteMode = INFINITE_NONE;
    KrSpriteResource* resource;
    KrAction* action;
    int32_t frame = 0;
    double frameTime = 0.0;
    uint8_t ownerHasTiles = 0;
};
