/*
 * Reads a frame's header and run-length pixels, and answers bounds and hit tests from them. Pixels
 * are either read with the record into plain memory, or skipped and loaded at first use from the
 * container stream into a block that may be purged. Both ways go through ReadPixels, which has
 * krFixPixelBlock check the runs and write their offsets. Users reach the pixels through PixelUse,
 * which loads and locks them as needed.
 */
#include "sprite/sprite_frame.h"
#include <algorithm>
#include "core/compression.h"
#include "core/le_read.h"
#include "core/purgeable.h"
#include "core/reader_settings.h"
#include "sprite/opengl/texture.h"
#include "sprite/pixel_block.h"

SDL_RWops* (*KrFrame::containerStream)() = nullptr;

namespace {

// The most a valid block of a frame this size can hold: every line a
// header, at most one run per column, 8 bytes a run and 4 a pixel.
uint64_t maxBlockSize(int32_t width, int32_t height)
{
    if (height <= 0 || width <= 0) return 0;
    // A run's columns are 13-bit numbers, so columns beyond 8192 cannot add runs. A frame of 10 x
    // 2 may take 2 * (8 + 120) = 256 bytes.
    uint64_t w = uint64_t(std::min(width, int32_t(KR_SEGMENT_END_MASK + 1)));
    return uint64_t(height) * (8 + 12 * w);
}

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

// The first pass adds up the segment counts to find where the pixels start: lines of 1 and 2
// segments put segments at 16 and pixels at 40. The second pass walks the runs, checks them and
// writes the offsets. A failed block may be partly rewritten, so the caller must discard it.
bool krFixPixelBlock(uint8_t* block, size_t n, int32_t width, int32_t height)
{
    if (height <= 0 || size_t(height) * 8 > n) return false;
    const size_t lines = size_t(height) * 8;
    size_t segments = 0;
    for (int32_t y = 0; y < height; ++y) segments += krBlockU16(&block[8 * size_t(y)]);
    if (lines + segments * 8 > n) return false;

    size_t seg = lines;
    size_t pix = lines + segments * 8;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = &block[8 * size_t(y)];
        uint32_t count = krBlockU16(line);
        putU32(line + 4, uint32_t(seg));
        int prevEnd = -1;
        for (uint32_t s = 0; s < count; ++s, seg += 8) {
            // The end column is in the low 13 bits, the start in the next 13 and the bytes per
            // pixel in the top 3. So 0x6000A009 is a run from 5 to 9 at 3 bytes, 15 bytes in all.
            uint32_t word = krBlockU32(&block[seg + 4]);
            int end = int(word & KR_SEGMENT_END_MASK);
            int start = int((word >> KR_SEGMENT_START_SHIFT) & KR_SEGMENT_END_MASK);
            int bpp = int(word >> KR_SEGMENT_BPP_SHIFT);
            // Runs must ascend without overlap; drawing relies on that to stop at the first run
            // right of the clip. Starting prevEnd at -1 lets the first run begin at column 0.
            if (bpp < 2 || bpp > 4 || start > end || end >= width || start <= prevEnd) return false;
            size_t bytes = size_t(end - start + 1) * size_t(bpp);
            if (pix + bytes > n) return false;
            putU32(&block[seg], uint32_t(pix));
            pix += bytes;
            prevEnd = end;
        }
    }
    return pix == n;
}

bool KrFrame::Read(SDL_RWops* rw, bool pixelsOnDemand)
{
    if (dataFileMinorVersion < 2) {
        uint16_t f;
        if (!readU16(rw, f)) return false;
        flags = uint8_t(f);
    } else if (!readU8(rw, flags)) {
        return false;
    }
    if (!readS32(rw, offsetX) || !readS32(rw, offsetY) || !readS32(rw, width) || !readS32(rw, height) ||
        !readS32(rw, deltaX) || !readS32(rw, deltaY))
        return false;
    if (dataFileMinorVersion < 2) return true;

    if ((flags & KR_FRAME_PIXELS_ON_DEMAND) && pixelsOnDemand) {
        // The position is that of the two size words, not of the pixels, because ReadPixels reads
        // the sizes again.
        savedPosition = SDL_RWtell(rw);
        uint32_t size, stored;
        if (!readU32(rw, size) || !readU32(rw, stored)) return false;
        if (size == 0) return true;
        // Seeking past the end of a file can succeed, so a short stream is detected here. A
        // negative length left is not checked.
        int64_t left = bytesLeft(rw);
        if (left >= 0 && stored > left) return false;
        return SDL_RWseek(rw, int(stored), RW_SEEK_CUR) >= 0;
    }
    return ReadPixels(rw) != PIXELS_MALFORMED;
}

// Malformed means the stream can no longer be followed, and fails the whole read. Dropped means
// only this frame loses its pixels and the stream stands after the block.
KrFrame::PixelResult KrFrame::ReadPixels(SDL_RWops* rw)
{
    uint32_t size, stored;
    if (!readU32(rw, size) || !readU32(rw, stored)) return PIXELS_MALFORMED;
    if (size == 0) return PIXELS_OK;
    int64_t left = bytesLeft(rw);
    if (left >= 0 && stored > left) return PIXELS_MALFORMED;
    // A block dropped for what it holds is skipped: the frame keeps no
    // pixels, and what follows reads as it would after a good block.
    const int64_t blockEnd = int64_t(SDL_RWtell(rw)) + stored;
    auto skipped = [&] {
        return blockEnd <= INT32_MAX && SDL_RWseek(rw, int(blockEnd), RW_SEEK_SET) >= 0 ? PIXELS_DROPPED
                                                                                        : PIXELS_MALFORMED;
    };
    // These limits come before the allocation, so a size the frame could not fill never claims
    // memory. A frame without width or height has a limit of 0.
    if (stored > size || size > kMaxUnpackedSize || size > maxBlockSize(width, height)) return skipped();

    // Pixels read on demand go into a purgeable block, reread after a purge.
    const bool onDemand = savedPosition != 0;
    std::unique_ptr<uint8_t[]> plain;
    uint8_t* data;
    if (onDemand) {
        allocPurgeableBlock(size, &purgeable);
        data = static_cast<uint8_t*>(purgeable);
        if (!data) return skipped();
    } else {
        plain.reset(new uint8_t[size]);
        data = plain.get();
    }
    PixelResult r = PIXELS_OK;
    if (stored == size) {
        if (!readBytes(rw, data, size)) r = PIXELS_MALFORMED;
    } else if (stored == 0 || !decompressNrv2bFromStream(data, size, rw, stored)) {
        // Packed pixels are NRV2B whatever the game-data version; a block
        // that does not unpack leaves the frame without pixels.
        r = PIXELS_DROPPED;
    }
    // So does one whose runs do not fill it exactly inside the frame.
    if (r == PIXELS_OK && !krFixPixelBlock(data, size, width, height)) r = PIXELS_DROPPED;
    if (onDemand) {
        // From here the block may be purged at any time; PixelUse must lock it before each use.
        if (r == PIXELS_OK)
            unlockPurgeableBlock(purgeable);
        else
            freePurgeableBlock(purgeable);
    } else if (r == PIXELS_OK) {
        block = std::move(plain);
    }
    return r == PIXELS_DROPPED ? skipped() : r;
}

KrFrame::~KrFrame()
{
    if (purgeable) freePurgeableBlock(purgeable);
    if (texture) KrTexture::ReleaseSlot(&texture);
}

bool KrFrame::LoadPixels()
{
    SDL_RWops* rw = containerStream ? containerStream() : nullptr;
    if (!savedPosition || !rw) return false;
    // The container stream is shared, so its position is put back whether or not the read
    // succeeds.
    int back = SDL_RWtell(rw);
    PixelResult r = SDL_RWseek(rw, int(savedPosition), RW_SEEK_SET) < 0 ? PIXELS_MALFORMED : ReadPixels(rw);
    SDL_RWseek(rw, back, RW_SEEK_SET);
    // The stored data cannot change: a block that does not read now never
    // will, so it is not read again at every draw and hit test.
    if (r != PIXELS_OK) savedPosition = 0;
    // A stored size of 0 reads well but yields no pixels, hence the second test.
    return r == PIXELS_OK && HasPixels();
}

KrFrame::PixelUse::PixelUse(KrFrame* f) : frame(f)
{
    if (f->block) {
        pixels = f->block.get();
        return;
    }
    // A flagged frame read from an unpacked record has its plain block and returned above. This
    // loads the first time and again after a purge has cleared the slot.
    if (!f->purgeable && (f->flags & KR_FRAME_PIXELS_ON_DEMAND)) f->LoadPixels();
    if (f->purgeable && lockPurgeableBlock(&f->purgeable)) {
        locked = true;
        pixels = static_cast<const uint8_t*>(f->purgeable);
    }
}

KrFrame::PixelUse::~PixelUse()
{
    if (locked) unlockPurgeableBlock(frame->purgeable);
}

void KrFrame::CalcBounds(const KrTransform& t, KrRect* b) const
{
    int64_t left, top, right, bottom;
    if (t.IsUnscaled()) {
        // Right and bottom are inclusive: 10 pixels at 0 cover 0 to 9, and 0 to 19 at scale 2.0.
        // When scaled, the far edge is rounded on its own, so images that share an edge meet
        // without gap or overlap.
        left = ((int64_t(t.x) + 64) >> KR_FIXED_SHIFT) + offsetX;
        top = ((int64_t(t.y) + 64) >> KR_FIXED_SHIFT) + offsetY;
        right = left + width - 1;
        bottom = top + height - 1;
    } else {
        int64_t ox = (int64_t(offsetX) * KR_FIXED_ONE * t.xScale) >> KR_FIXED_SHIFT;
        int64_t oy = (int64_t(offsetY) * KR_FIXED_ONE * t.yScale) >> KR_FIXED_SHIFT;
        left = (t.x + ox + 64) >> KR_FIXED_SHIFT;
        top = (t.y + oy + 64) >> KR_FIXED_SHIFT;
        right = ((t.x + ox + int64_t(width) * t.xScale + 64) >> KR_FIXED_SHIFT) - 1;
        bottom = ((t.y + oy + int64_t(height) * t.yScale + 64) >> KR_FIXED_SHIFT) - 1;
    }
    *b = KrRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

bool KrFrame::HitTestPixel(int x, int y)
{
    PixelUse use(this);
    const uint8_t* p = use.Pixels();
    if (!p) return false;
    int64_t fx = int64_t(x) - offsetX, fy = int64_t(y) - offsetY;
    // The row must be checked before its line header is looked up in the block.
    if (fx < 0 || fx >= width || fy < 0 || fy >= height) return false;
    int count;
    const uint8_t* seg = krLineSegments(p, int(fy), &count);
    for (int s = 0; s < count; ++s, seg += 8) {
        KrSegment sg(p, seg);
        // Runs do not overlap, so the first one holding the column decides. Only 4-byte pixels can
        // miss, when their alpha is 0: column 12 in a run from 10 tests byte 2 * 4 + 3 = 11.
        if (sg.start <= fx && fx <= sg.end) return sg.bpp != 4 || sg.pixels[(fx - sg.start) * 4 + 3] != 0;
    }
    return false;
}
