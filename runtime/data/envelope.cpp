/*
 * Keeps keys sorted by frame and evaluates the curve through them at a given time. SetKey and
 * TakeKeys maintain the order that Evaluate's binary search relies on, along with lastFrame.
 * Evaluate limits the time to the keys' range, finds the enclosing segment and blends its two
 * keys, either linearly or by a cubic whose slopes come from tension, continuity, bias and the
 * neighbouring keys.
 */
#include "runtime/data/envelope.h"

#include <algorithm>

Envelope::Envelope(uint16_t channelCount)
{
    SetChannels(channelCount);
}

void Envelope::Evaluate(double* values, double t) const
{
    const size_t count = keys.size();
    // With no keys the caller's values stay untouched.
    if (count == 0) return;
    if (count == 1) {
        for (int c = 0; c < channels; ++c) values[c] = keys[0].value[c];
        return;
    }
    // Limit t to the keys (a NaN frame takes the first key).
    if (!(t > keys.front().frame)) t = keys.front().frame;
    if (t > keys.back().frame) t = keys.back().frame;

    // The segment: the first key i + 1 (from 1) whose frame is not below t,
    // or the last segment.
    auto after = std::lower_bound(keys.begin() + 1, keys.end() - 1, t,
                                  [](const EnvelopeKey& k, double frame) { return k.frame < frame; });
    // With keys at 0, 10 and 20, t = 15 gives i = 1, while t = 10 gives i = 0 and s = 1.
    const size_t i = size_t(after - keys.begin()) - 1;
    const EnvelopeKey& k0 = keys[i];
    const EnvelopeKey& k1 = keys[i + 1];
    const double f0 = k0.frame, f1 = k1.frame;
    const double d = f1 - f0;
    if (d <= 0) {
        // Two keys at one frame: the later key holds there.
        for (int c = 0; c < channels; ++c) values[c] = k1.value[c];
        return;
    }
    const double s = (t - f0) / d;
    // The flag of the segment's end key decides, not that of its start.
    if (k1.linear) {
        for (int c = 0; c < channels; ++c) values[c] = k0.value[c] + s * (k1.value[c] - k0.value[c]);
        return;
    }

    const double s2 = s * s, s3 = s2 * s;
    // Hermite weights: at s = 0.5, h1 and h2 are 0.5, h3 is 0.125 and h4 is -0.125.
    const double h2 = 3 * s2 - 2 * s3;
    const double h1 = 1 - h2;
    const double h3 = s3 - 2 * s2 + s;
    const double h4 = s3 - s2;

    const double a = (1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias);
    const double b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias);
    const double c = (1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias);
    const double e = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias);

    // No previous key before the first segment, no next key after the last;
    // sorted keys keep both spacings' denominators at least d.
    const EnvelopeKey* before = i > 0 ? &keys[i - 1] : nullptr;
    const EnvelopeKey* next = i + 2 < count ? &keys[i + 2] : nullptr;
    // Scales slopes for uneven spacing: keys at 0, 10 and 40 give m = 30 / 40 = 0.75 in the second
    // segment; even spacing gives 0.5.
    const double m = before ? d / (f1 - before->frame) : 0;
    const double n = next ? d / (next->frame - f0) : 0;

    for (int ch = 0; ch < channels; ++ch) {
        const double p0 = k0.value[ch], p1 = k1.value[ch];
        const double delta = p1 - p0;
        const double d0 = before ? m * (a * (p0 - before->value[ch]) + b * delta) : (a + b) * 0.5 * delta;
        const double d1 = next ? n * (c * (next->value[ch] - p1) + e * delta) : (c + e) * 0.5 * delta;
        values[ch] = h1 * p0 + h2 * p1 + h3 * d0 + h4 * d1;
    }
}

void Envelope::SetKey(int frame, int channel, double value, double tension, double continuity, double bias)
{
    if (frame < 0 || frame >= kEnvelopeFrameEnd || channel < 0 || channel >= channels) return;
    auto at =
        std::lower_bound(keys.begin(), keys.end(), frame, [](const EnvelopeKey& k, int f) { return k.frame < f; });
    // An existing key changes only in this channel; its tension, continuity and bias stay, and
    // those arguments are ignored.
    if (at != keys.end() && at->frame == frame) {
        at->value[channel] = value;
        return;
    }
    EnvelopeKey key;
    if (at == keys.begin()) {
        key.value[0] = defaults[0];
        key.value[1] = defaults[1];
    } else if (at != keys.end()) {
        // Sampled before the insertion, so the channels not being set keep their current value at
        // this frame.
        Evaluate(key.value, frame);
    }
    key.value[channel] = value;
    key.tension = tension;
    key.continuity = continuity;
    key.bias = bias;
    key.linear = 0;
    key.frame = uint16_t(frame);
    keys.insert(at, key);
    lastFrame = std::max<uint16_t>(lastFrame, uint16_t(frame));
}

bool Envelope::TakeKeys(std::vector<EnvelopeKey> stored)
{
    // The frames are checked before anything is replaced, so a refusal leaves the envelope as it
    // was.
    for (const EnvelopeKey& k : stored)
        if (k.frame >= kEnvelopeFrameEnd) return false;
    std::stable_sort(stored.begin(), stored.end(),
                     [](const EnvelopeKey& x, const EnvelopeKey& y) { return x.frame < y.frame; });
    keys = std::move(stored);
    lastFrame = keys.empty() ? 0 : keys.back().frame;
    return true;
}
