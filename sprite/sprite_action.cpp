/*
 * Holds the frames of one animation, reads them from a stream, and passes drawing and bounds on to
 * the frame asked for. The timer value belongs to the caller, so sprites sharing an action can
 * each run at their own phase.
 */
#include "sprite/sprite_action.h"
#include "core/le_read.h"
#include "sprite/data_string.h"

KrAction* KrAction::CreateInMemory(const vekString& name, const vekString& secondName, uint16_t p0, uint16_t p1,
                                   uint16_t p2, uint16_t p3, int32_t rate)
{
    KrAction* a = new KrAction;
    a->SetParams(name, secondName, p0, p1, p2, p3, rate);
    return a;
}

void KrAction::SetParams(const vekString& n, const vekString& second, uint16_t p0, uint16_t p1, uint16_t p2,
                         uint16_t p3, int32_t r)
{
    name = n;
    secondName = second;
    params[0] = p0;
    params[1] = p1;
    params[2] = p2;
    params[3] = p3;
    rate = r;
}

bool KrAction::Read(SDL_RWops* rw, bool pixelsOnDemand)
{
    uint32_t count;
    if (!readDataString(rw, name) || !readU32(rw, id) || !readU32(rw, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // A frame that fails to read is freed here; those read before it stay with the action.
        std::unique_ptr<KrFrame> f(new KrFrame);
        if (!f->Read(rw, pixelsOnDemand)) return false;
        frames.push_back(std::move(f));
    }
    return true;
}

bool KrAction::ReadExtra(SDL_RWops* rw, int32_t version)
{
    if (!name.Read(rw, false) || !secondName.Read(rw, false)) return false;
    for (uint16_t& p : params)
        if (!readU16(rw, p)) return false;
    rate = 30;
    if (version < 8) return true;
    int16_t stored;
    if (!readS16(rw, stored)) return false;
    rate = stored;
    return true;
}

// A step is due when the timer stands at 0; each call then adds the share of a frame that one tick
// covers. Rate 15 at 60 ticks a second adds 0.25, so every fourth call is due. What exceeds 1.0 is
// dropped, and a call yields at most one step however high the rate.
bool KrAction::FrameTimerDue(double& acc, double fps)
{
    bool due;
    if (rate == 0) {
        rate = 30;
        acc = 0.0;
        due = true;
    } else {
        due = acc == 0.0;
    }
    // A rate of -5000 means half a frame per second.
    double step = rate > 0 ? double(rate) : -double(rate) / 10000.0;
    // A frame rate of 0 (after a long stall) makes this infinite, which resets.
    acc += step / fps;
    if (acc >= 1.0) acc = 0.0;
    return due;
}

void KrAction::CalcBounds(int frame, const KrTransform& t, KrRect* bounds)
{
    if (KrFrame* f = GetFrame(frame))
        f->CalcBounds(t, bounds);
    else
        bounds->SetEmpty();
}

void KrAction::Draw(KrPaintTarget* target, int frame, const KrTransform& t, const KrColorFilter& filter,
                    const KrRect& clip)
{
    if (KrFrame* f = GetFrame(frame)) f->Draw(target, t, filter, clip);
}

KrHitMask* KrAction::GetCollisionMap(int32_t xScale, int32_t yScale, int frame)
{
    KrFrame* f = GetFrame(frame);
    return f ? f->CreateCollisionMap(xScale, yScale) : nullptr;
}
