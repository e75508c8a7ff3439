// Test game data: sprite records with their actions and frames, and the
// run-length pixel blocks of frames, built from small BGRA pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "pack.h"
#include "tools/writer/byte_writer.h"

// A picture of width x height pixels, 4 bytes each (blue, green, red, alpha).
struct SpritePicture {
    int width = 0, height = 0;
    Bytes bgra;
    // Bytes per stored pixel: 2 (RGB565), 3 (BGR) or 4 (BGRA).
    int bpp = 4;
    // Which pixels runs cover; empty: every pixel whose alpha is not 0.
    std::vector<uint8_t> covered;

    SpritePicture(int w, int h, int storedBpp = 4) : width(w), height(h), bgra(size_t(w) * h * 4, 0), bpp(storedBpp) {}
    void set(int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);
    bool isCovered(int x, int y) const;
    const uint8_t* at(int x, int y) const { return &bgra[(size_t(y) * width + x) * 4]; }
};

// The unpacked pixel block of a picture: line headers, segments, pixels.
Bytes encodePixelBlock(const SpritePicture& picture);

struct FrameRecord {
    uint8_t flags = 0;
    int32_t offsetX = 0, offsetY = 0, width = 0, height = 0, deltaX = 0, deltaY = 0;
    Bytes block;        // unpacked; empty: no pixels
    bool pack = false;  // store the block NRV2B-packed when that is smaller
};

FrameRecord frameFromPicture(const SpritePicture& picture, int32_t offsetX = 0, int32_t offsetY = 0);

struct ActionRecord {
    std::string name;
    uint32_t id = 0;
    std::vector<FrameRecord> frames;
};

struct SpriteRecord {
    std::string name;
    uint32_t id = 0;
    std::vector<ActionRecord> actions;
};

// How record bodies are written: the container's minor version decides the
// frame layout; strings are NUL-terminated, or in vekString's stored form,
// or, with an era's codec, in the form that era's records are read in.
struct SpriteWriterSettings {
    int minorVersion = 5;
    bool storedStrings = false;
    const testdata::StringCodec* codec = nullptr;
};

// The sprite body (type 2) as a record body.
Bytes writeSpriteBody(const SpriteRecord& sprite, const SpriteWriterSettings& settings = {});
// The record: u32 type, u32 stored size, u32 size, then the body, plain.
Bytes writeRecord(uint32_t type, const Bytes& body);

// The stored pixels of a canvas: u32 flags, width, height, packed size,
// then the width x height BGRA pixels, always packed, by the method of the
// definition version.
Bytes writeCanvasPixels(uint32_t flags, uint32_t width, uint32_t height, const Bytes& bgra, uint32_t definitionVersion);
