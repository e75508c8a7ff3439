// Fills a paint target's blitter table from its pixel format.
#pragma once

class KrPaintTarget;

// For a 2-, 3- or 4-byte surface; other depths keep an empty table.
void krFillSurfaceBlitters(KrPaintTarget* target);
// For an RGBA memory block (bytes B, G, R, A).
void krFillMemoryBlitters(KrPaintTarget* target);
