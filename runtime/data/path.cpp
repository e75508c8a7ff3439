/*
 * Reads, builds and samples the two-channel curves that actors follow. Load decodes a record into
 * a separate Path and moves it into this one only when the whole record is good, while AddPoint
 * lays down keys at equal frame steps. GetX, GetY and GetAngle sample through GetPoint, which
 * limits the frame before the envelope is evaluated. SpreadKeysByLength measures the curve the
 * same way, so it belongs after the last AddPoint.
 */
#include "runtime/data/path.h"

#include "core/geometry.h"
#include "runtime/data/record_reader.h"

#include <algorithm>
#include <cmath>

namespace {

// Total frames a built path can span: its last key frame must stay below
// the end marker.
uint32_t limitTotalFrames(uint32_t frames)
{
    return std::min<uint32_t>(frames, kEnvelopeFrameEnd - 1);
}

EnvelopeKey readKey(RecordReader& in)
{
    EnvelopeKey k;
    k.value[0] = in.f64();
    k.value[1] = in.f64();
    k.tension = in.f64();
    k.continuity = in.f64();
    k.bias = in.f64();
    k.linear = in.u16();
    k.frame = in.u16();
    // These four bytes complete the 48 of a stored key; without this read the next key would start
    // too early.
    in.u32();
    return k;
}

}  // namespace

Path::Path() : Envelope(2) {}

Path::Path(const vekString& pathName, uint16_t points, uint32_t frames)
    : Envelope(2), pointCount(points), totalFrames(limitTotalFrames(frames))
{
    name = pathName;
}

bool Path::Load(SDL_RWops* stream)
{
    RecordReader in(stream, "path record");
    vekString storedName = in.vstring();
    uint16_t storedChannels = in.u16();
    uint16_t keyCount = in.u16();
    in.u16();  // the last frame: the largest key frame stands for it
    double default0 = in.f64();
    double default1 = in.f64();
    uint16_t points = in.u16();
    uint16_t next = in.u16();
    uint32_t frames = in.u32();
    int32_t ox = int32_t(in.u32());
    int32_t oy = int32_t(in.u32());
    if (!in.ok()) return false;

    // Tested before the reserve, so a damaged count is refused without allocating for it. The
    // added 1 is the reserved byte after the keys; a negative answer from bytesLeft skips the
    // test.
    int64_t left = bytesLeft(stream);
    if (left >= 0 && int64_t(keyCount) * kEnvelopeKeyBytes + 1 > left)
        return in.fail("more keys than the record holds");
    std::vector<EnvelopeKey> stored;
    stored.reserve(keyCount);
    for (uint16_t i = 0; i < keyCount && in.ok(); ++i) stored.push_back(readKey(in));
    in.u8();  // reserved
    if (!in.ok()) return false;

    Path loaded;
    if (!loaded.TakeKeys(std::move(stored))) return in.fail("a key frame beyond the last frame a path can have");
    loaded.name = storedName;
    loaded.SetChannels(storedChannels);
    loaded.SetDefaultValues(default0, default1);
    loaded.pointCount = points;
    loaded.nextKeyFrame = next;
    loaded.totalFrames = limitTotalFrames(frames);
    loaded.originX = ox;
    loaded.originY = oy;
    *this = std::move(loaded);
    return true;
}

void Path::AddPoint(int x, int y, double tension)
{
    if (keys.size() >= pointCount) return;
    SetKey(nextKeyFrame, 0, x, tension, 0, 0);
    SetKey(nextKeyFrame, 1, y, tension, 0, 0);
    if (!keys.empty()) keys.back().linear = 0;
    // Five points over 100 frames step by 100 / 4 = 25 and land on 0, 25, 50, 75 and 100. The
    // division drops the remainder: four points over 10 frames end at 9. The test keeps the
    // divisor of a single point from being 0.
    if (pointCount > 1) nextKeyFrame = uint16_t(nextKeyFrame + totalFrames / (pointCount - 1u));
}

double Path::LimitFrame(double frame) const
{
    // Written as a negation so that NaN also gives 0.
    if (!(frame > 0)) return 0;
    double last = keys.empty() ? 0 : keys.back().frame;
    return frame > last ? last : frame;
}

PathPosition Path::GetPoint(double frame) const
{
    double values[kEnvelopeMaxChannels] = {0, 0};
    Evaluate(values, LimitFrame(frame));
    return {values[0], values[1]};
}

int Path::GetX(double frame) const
{
    return truncToInt(GetPoint(frame).x);
}

int Path::GetY(double frame) const
{
    return truncToInt(GetPoint(frame).y);
}

double Path::GetAngle(int frame) const
{
    if (lastFrame < 3) return 0;
    const int last = lastFrame - 1;
    frame = std::clamp(frame, 0, last);
    // Inside the path the direction spans both neighbours, so frame 10 compares 9 with 11; each
    // end uses the one step next to it.
    int from = frame - 1, to = frame + 1;
    if (frame == 0) {
        from = 0;
        to = 1;
    } else if (frame == last) {
        from = lastFrame - 2;
        to = lastFrame - 1;
    }
    PathPosition a = GetPoint(from), b = GetPoint(to);
    return computeDirection(0, 0, b.x - a.x, b.y - a.y);
}

void Path::SpreadKeysByLength()
{
    const size_t count = keys.size();
    if (count < 3 || size_t(keys.back().frame - keys.front().frame) < count - 1) return;

    // All lengths are noted before a key moves, since moving one changes the curve being measured.
    std::vector<double> noted(count, 0);
    size_t k = 0;
    while (k < count && keys[k].frame == 0) ++k;
    double length = 0;
    double px = GetX(0), py = GetY(0);
    for (int f = 1; f <= lastFrame; ++f) {
        double x = GetX(f), y = GetY(f);
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
        for (; k < count && keys[k].frame == f; ++k) noted[k] = length;
    }
    if (!(length > 0)) return;

    // Each key lands after its predecessor and leaves a frame for each key
    // after it, so the keys stay in order.
    const int lastKey = keys.back().frame;
    for (size_t i = 1; i + 1 < count; ++i) {
        // With lastFrame 100, a key reached after 30 of 120 pixels goes to frame 25. If the last
        // of five keys is at 100, key 1 can go no further than 97.
        int frame = int(lastFrame * noted[i] / length);
        frame = std::max(frame, keys[i - 1].frame + 1);
        frame = std::min(frame, lastKey - int(count - 1 - i));
        keys[i].frame = uint16_t(frame);
    }
}
