// One animation of a sprite: named frames and the frame timer.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <memory>
#include <vector>
#include "core/string.h"
#include "sprite/sprite_frame.h"

class KrAction {
public:
    KrAction() = default;
    // name, second name, the first four layout parameters and the rate;
    // no frames, id 0.
    static KrAction* CreateInMemory(const vekString& name, const vekString& secondName, uint16_t p0, uint16_t p1,
                                    uint16_t p2, uint16_t p3, int32_t rate);
    void SetParams(const vekString& name, const vekString& secondName, uint16_t p0, uint16_t p1, uint16_t p2,
                   uint16_t p3, int32_t rate);
    // An action of a sprite body; false when the stream ran short or a
    // frame's pixel data is malformed.
    bool Read(SDL_RWops* rw, bool pixelsOnDemand);
    // The action's settings stored in the game definition.
    bool ReadExtra(SDL_RWops* rw, int32_t gameDataVersion);

    // Whether the frame advances on this tick; acc is the caller's timer.
    bool FrameTimerDue(double& acc, double framesPerSecond);

    int NumFrames() const { return int(frames.size()); }
    // Frame i, or null outside 0..NumFrames() - 1.
    KrFrame* GetFrame(int i) { return i >= 0 && i < NumFrames() ? frames[size_t(i)].get() : nullptr; }
    // The action owns the frame from now on.
    void AddFrame(KrFrame* frame) { frames.emplace_back(frame); }

    // Empty bounds for a frame index out of range.
    void CalcBounds(int frame, const KrTransform& t, KrRect* bounds);
    void Draw(KrPaintTarget* target, int frame, const KrTransform& t, const KrColorFilter& filter, const KrRect& clip);
    // The frame's collision map; null for a frame index out of range.
    KrHitMask* GetCollisionMap(int32_t xScale, int32_t yScale, int frame);

    const vekString& Name() const { return name; }
    const vekString& SecondName() const { return secondName; }
    uint32_t Id() const { return id; }
    int32_t FrameRate() const { return rate; }
    uint16_t Param(int i) const { return params[i]; }

private:
    vekString name;
    uint32_t id = 0;
    std::vector<std::unique_ptr<KrFrame>> frames;
    vekString secondName;
    uint16_t params[6] = {};
    int32_t rate = 0;  // frames per second; -r is r / 10000; 0 is 30
};
