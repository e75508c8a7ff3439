// A node's colour transform: per channel c -> b + c * m / 256, alpha in b[3].
#pragma once
#include <cstdint>

enum { KR_BLUE = 0, KR_GREEN = 1, KR_RED = 2, KR_ALPHA = 3 };

struct KrColorFilter {
    uint8_t identity = 1;
    uint8_t hasAlpha = 0;
    uint8_t hasColour = 0;
    uint8_t m[4] = {255, 255, 255, 0};  // blue, green, red, unused
    uint8_t b[4] = {0, 0, 0, 255};      // blue, green, red, alpha

    uint8_t Alpha() const { return b[KR_ALPHA]; }
    void SetAlpha(uint8_t a) { b[KR_ALPHA] = a; }
    // Recomputes the three flags from m and b.
    void UpdateFlags();
    // Combines the parent's filter into this (child) one: the parent's
    // filter applies first, this one after it.
    void Compose(const KrColorFilter& parent);
    // m and b are equal (the flags follow from them).
    bool SameAs(const KrColorFilter& o) const;
};
