/*
 * Combines a node's colour filter with its parent's and keeps the flags in step with the channel
 * values, which Compose ensures by ending in UpdateFlags.
 */
#include "sprite/color_filter.h"
#include <cstring>

void KrColorFilter::UpdateFlags()
{
    bool colourOff = m[0] == 255 && m[1] == 255 && m[2] == 255 && b[0] == 0 && b[1] == 0 && b[2] == 0;
    identity = colourOff && b[KR_ALPHA] == 255;
    if (identity) {
        hasAlpha = hasColour = 0;
    } else {
        hasAlpha = b[KR_ALPHA] != 255;
        hasColour = !colourOff;
    }
}

void KrColorFilter::Compose(const KrColorFilter& parent)
{
    // Child m 128, b 10 under parent m 128, b 100 gives b = 10 + 50 = 60 and m = 64.
    for (int i = 0; i < 3; ++i) {
        // The addend wraps to 8 bits; it is taken with the child's old multiplier.
        b[i] = static_cast<uint8_t>(b[i] + parent.b[i] * m[i] / 255);
        m[i] = static_cast<uint8_t>(parent.m[i] * m[i] / 255);
    }
    b[KR_ALPHA] = static_cast<uint8_t>(b[KR_ALPHA] * parent.b[KR_ALPHA] / 255);
    UpdateFlags();
}

bool KrColorFilter::SameAs(const KrColorFilter& o) const
{
    return std::memcmp(m, o.m, 4) == 0 && std::memcmp(b, o.b, 4) == 0;
}
