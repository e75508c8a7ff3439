// Envelope: a curve of key points at frame numbers, with one or two
// channels, evaluated as a Kochanek-Bartels (tension, continuity, bias)
// spline; a key whose linear flag is set ends a straight segment.
//
// Invariants, whatever the keys were read from: keys are sorted by frame
// (equal frames may repeat in loaded data), every frame is below
// kEnvelopeFrameEnd, the last frame is the largest key frame (0 without
// keys), and there are at most two channels. Evaluation never divides by a
// zero frame distance and reads only keys that exist.
//
// An Envelope holds no shared state: paths are built and evaluated on the
// path-finding worker as well as on the main thread.
#pragma once
#include "core/string.h"
#include <cstdint>
#include <vector>

// Frames are below this number.
constexpr uint16_t kEnvelopeFrameEnd = 9999;
constexpr int kEnvelopeMaxChannels = 2;

// One key; the stored form is 48 bytes (five f64, u16 linear, u16 frame,
// 4 bytes of padding).
struct EnvelopeKey {
    double value[kEnvelopeMaxChannels] = {0, 0};
    double tension = 0, continuity = 0, bias = 0;
    uint16_t linear = 0;  // non-zero: the segment ending at this key is straight
    uint16_t frame = 0;
};
constexpr int kEnvelopeKeyBytes = 48;

class Envelope {
public:
    explicit Envelope(uint16_t channels = 1);
    virtual ~Envelope() = default;

    // Fills one double per channel (the others stay as they are) with the
    // curve's value at frame t. t is limited to the first key's frame ...
    // the last key's frame; without keys nothing is written.
    void Evaluate(double* values, double t) const;

    // Sets one channel of the key at `frame`, inserting a key when none is
    // there: between keys it starts from the curve's values, after the last
    // key from 0, as the first key from the default values. A frame outside
    // 0 ... kEnvelopeFrameEnd - 1 or a channel the envelope lacks is ignored.
    void SetKey(int frame, int channel, double value, double tension, double continuity, double bias);

    uint16_t GetChannels() const { return channels; }
    int GetKeyCount() const { return int(keys.size()); }
    const EnvelopeKey& GetKey(int i) const { return keys[size_t(i)]; }
    uint16_t GetLastFrame() const { return lastFrame; }
    const vekString& GetName() const { return name; }
    void SetName(const vekString& n) { name = n; }
    void SetDefaultValues(double v0, double v1)
    {
        defaults[0] = v0;
        defaults[1] = v1;
    }

protected:
    // Takes keys read from stored data: sorts them by frame (a stable sort,
    // so keys at one frame keep their order) and sets the last frame. False
    // when a frame is at or beyond kEnvelopeFrameEnd.
    bool TakeKeys(std::vector<EnvelopeKey> stored);
    // Channels beyond two are dropped.
    void SetChannels(uint16_t n) { channels = n > kEnvelopeMaxChannels ? kEnvelopeMaxChannels : n; }

    std::vector<EnvelopeKey> keys;
    uint16_t channels;
    uint16_t lastFrame = 0;
    double defaults[kEnvelopeMaxChannels] = {0, 0};
    vekString name;
};
