/*
 * Turns small BGRA pictures into run-length pixel blocks and wraps these in frames, actions and
 * sprite bodies. A picture becomes a block in encodePixelBlock, frameFromPicture puts it in a
 * frame, and writeSpriteBody nests the frames under their actions, with a count before each list.
 * The settings choose the string form and the frame layout, while packing is chosen frame by
 * frame. Canvas pixels take a separate way, packed by definition version and without runs.
 */
#include "sprite_writer.h"
#include <SDL.h>
#include "core/string.h"
#include "tools/writer/game_writer.h"

namespace {

void putU16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putDataString(Bytes& out, const std::string& text, const SpriteWriterSettings& s)
{
    // A codec takes precedence; storedStrings matters only when there is none.
    if (s.codec) {
        testdata::ByteWriter w;
        w.dstring(text, *s.codec);
        out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        return;
    }
    if (!s.storedStrings) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        return;
    }
    Bytes buf(text.size() * 2 + 16);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), int(buf.size()));
    vekString(text.c_str()).Write(rw);
    // The position after writing is the length of the stored form; the rest of the buffer is spare
    // room and is dropped.
    int n = SDL_RWtell(rw);
    SDL_RWclose(rw);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
}

void putPixel(Bytes& out, const uint8_t* p, int bpp)
{
    if (bpp == 2) {
        // Source bytes are blue, green, red; red lands in the top five bits. Pure red (0, 0, 255)
        // gives 0xF800, pure blue 0x001F.
        putU16(out, uint32_t((p[2] >> 3) << 11) | uint32_t((p[1] >> 2) << 5) | uint32_t(p[0] >> 3));
    } else {
        // With 3 bytes per pixel the alpha is dropped, with 4 it is kept.
        out.insert(out.end(), p, p + bpp);
    }
}

void putFrame(Bytes& out, const FrameRecord& f, const SpriteWriterSettings& s)
{
    // Below minor version 2 the flags take two bytes, and the frame ends after the six numbers
    // with no block or sizes.
    if (s.minorVersion < 2)
        putU16(out, f.flags);
    else
        out.push_back(f.flags);
    for (int32_t v : {f.offsetX, f.offsetY, f.width, f.height, f.deltaX, f.deltaY}) putU32(out, uint32_t(v));
    if (s.minorVersion < 2) return;
    putU32(out, uint32_t(f.block.size()));
    // A frame without pixels still stores both sizes, as zeros.
    if (f.block.empty()) {
        putU32(out, 0);
        return;
    }
    Bytes packed = f.pack ? packNrv2b(f.block) : Bytes();
    // Packed bytes are used only when strictly smaller, so equal sizes mean a plain block. A
    // failed packing returns nothing and also falls back to plain.
    const Bytes& stored = (!packed.empty() && packed.size() < f.block.size()) ? packed : f.block;
    putU32(out, uint32_t(stored.size()));
    out.insert(out.end(), stored.begin(), stored.end());
}

}  // namespace

void SpritePicture::set(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

// A non-empty mask overrides alpha, so transparent pixels can be stored too; it needs one entry
// for each pixel, row by row.
bool SpritePicture::isCovered(int x, int y) const
{
    size_t i = size_t(y) * width + x;
    return covered.empty() ? bgra[i * 4 + 3] != 0 : covered[i] != 0;
}

Bytes encodePixelBlock(const SpritePicture& pic)
{
    struct Run {
        int start, end;
    };
    // Each line's covered pixels are gathered into runs with inclusive ends: pixels 1, 2, 3 and 5
    // give 1-3 and 5-5.
    std::vector<std::vector<Run>> lines(size_t(pic.height));
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (!pic.isCovered(x, y)) continue;
            auto& runs = lines[size_t(y)];
            if (!runs.empty() && runs.back().end == x - 1)
                runs.back().end = x;
            else
                runs.push_back({x, x});
        }

    // Three buffers, because all line headers come before all segments, and those before all
    // pixels.
    Bytes headers, segments, pixels;
    for (int y = 0; y < pic.height; ++y) {
        putU16(headers, uint32_t(lines[size_t(y)].size()));
        putU16(headers, 0);
        putU32(headers, 0);
        for (const Run& r : lines[size_t(y)]) {
            // The end takes bits 0-12, the start bits 13-25 and the pixel size bits 29-31, so x
            // must stay below 8192. An opaque run 1-3 at 4 bytes per pixel gives 0x88002003, bit
            // 27 included.
            uint32_t word = uint32_t(r.end) | (uint32_t(r.start) << 13) | (uint32_t(pic.bpp) << 29);
            if (pic.bpp == 4) {
                // One pixel with alpha other than 255 marks the whole run as not opaque; runs are
                // not split where alpha changes.
                bool opaque = true;
                for (int x = r.start; x <= r.end; ++x) opaque = opaque && pic.at(x, y)[3] == 255;
                word |= opaque ? (1u << 27) : (1u << 26);
            }
            putU32(segments, 0);
            putU32(segments, word);
            for (int x = r.start; x <= r.end; ++x) putPixel(pixels, pic.at(x, y), pic.bpp);
        }
    }
    Bytes block = headers;
    block.insert(block.end(), segments.begin(), segments.end());
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

FrameRecord frameFromPicture(const SpritePicture& pic, int32_t offsetX, int32_t offsetY)
{
    // Flags, deltas and pack keep their defaults, so the block is stored plain unless the caller
    // sets pack.
    FrameRecord f;
    f.offsetX = offsetX;
    f.offsetY = offsetY;
    f.width = pic.width;
    f.height = pic.height;
    f.block = encodePixelBlock(pic);
    return f;
}

Bytes writeSpriteBody(const SpriteRecord& sprite, const SpriteWriterSettings& s)
{
    Bytes out;
    putDataString(out, sprite.name, s);
    putU32(out, sprite.id);
    putU32(out, uint32_t(sprite.actions.size()));
    for (const ActionRecord& a : sprite.actions) {
        putDataString(out, a.name, s);
        putU32(out, a.id);
        putU32(out, uint32_t(a.frames.size()));
        for (const FrameRecord& f : a.frames) putFrame(out, f, s);
    }
    return out;
}

Bytes writeRecord(uint32_t type, const Bytes& body)
{
    Bytes out;
    putU32(out, type);
    // Stored size and size are equal because the body is not packed.
    putU32(out, uint32_t(body.size()));
    putU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes writeCanvasPixels(uint32_t flags, uint32_t width, uint32_t height, const Bytes& bgra, uint32_t definitionVersion)
{
    // Packing comes first because the header holds the packed size.
    Bytes packed = testdata::packForVersion(definitionVersion, bgra);
    Bytes out;
    for (uint32_t v : {flags, width, height, uint32_t(packed.size())}) putU32(out, v);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}
