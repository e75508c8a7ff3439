// Fills a paint target's blitter table from its pixel format.
#pragma once
#include <cstdint>

class KrPaintTarget;
struct KrRect;

// For a 2-, 3- or 4-byte surface; other depths keep an empty table.
void krFillSurfaceBlitters(KrPaintTarget* target);
// For an RGBA memory block (bytes B, G, R, A).
void krFillMemoryBlitters(KrPaintTarget* target);
// Sets every pixel of r (cut to the target) to mapped, a pixel value in the
// target's format; false, with nothing drawn, on a depth other than 2 or 4.
bool krFillRect(const KrPaintTarget* target, const KrRect& r, uint32_t mapped);
