// Writes actor records of the game data for tests, field by field, with
// every version gate of the record: animations (plain and sequences),
// cursor, paths, text, depth, look, tiles, clone index and canvas pixels.
#pragma once
#include "tools/writer/game_writer.h"
#include <cstdint>
#include <string>
#include <vector>

namespace testdata {

struct AnimationEntryDef {
    uint8_t kind = 0;   // 0 an animation, else a sequence
    std::string name;   // animation name (v >= 39: a shared animation's key)
    std::string image;  // below v 39
    uint16_t params[6] = {1, 1, 0, 0, 0, 0};
    uint16_t frameRate = 30;   // v 8 to 38, and sequences from v 8
    std::string sequenceName;  // sequences: name of the sequence; name is its animation
    std::vector<uint16_t> frames;
};

struct TextDef {
    std::string text, font;
    uint16_t firstChar = 32, charCount = 94;
    uint8_t editable = 0, bordered = 0, plate = 0, takesFocus = 0;
    uint32_t borderColour = 0, cursorColour = 0, plateColour = 0;
};

struct TileDef {
    std::string name;
    uint32_t params[7] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<std::string> images;
    struct Element {
        uint32_t key = 0;
        uint16_t image = 0;
        uint8_t frame = 0;
        int32_t x = 0, y = 0;
    };
    std::vector<Element> elements;
    // Tests of bad input: counts that claim more than follows.
    uint32_t imageCountOverride = 0, elementCountOverride = 0;
};

struct CursorDef {
    std::string image;
    uint16_t framesAcross = 0, framesDown = 0, hotSpotX = 0, hotSpotY = 0;
    uint8_t animate = 0;
};

struct ActorDef {
    std::string name = "ball", parent = "Axis";
    uint16_t type = 0;               // v > 13
    uint32_t width = 0, height = 0;  // types 1, 4, 5
    // Canvas pixels (type 1, v > 21): width x height x 4 bytes B, G, R, A;
    // empty writes transparent black of the header's size.
    std::vector<uint8_t> pixels;
    std::vector<AnimationEntryDef> animations;
    std::string initialAnimation;
    uint8_t xPathDirection = 4, yPathDirection = 4;
    int32_t x = 0, y = 0;
    uint8_t forward = 1, createdAtStart = 1;
    CursorDef cursor;
    std::string xPath, yPath;
    bool hasText = false;
    TextDef text;
    uint32_t depth = 0;
    uint8_t opacity = 255;
    uint32_t colour = 0xFFFFFF;  // v > 42
    bool hasTiles = false;
    TileDef tiles;
    uint8_t infinite = 0;          // v > 5
    uint32_t cloneIndex = 0;       // v > 6
    uint32_t expectedSenders = 0;  // v > 9
    uint8_t storedFlag = 0;        // v > 22
};

// The record as the reader of that era takes it.
std::vector<uint8_t> writeActorRecord(const Era& era, const ActorDef& actor);

// "view": a view actor of the screen's size, the world's origin at the
// screen's centre.
ActorDef screenView(int width, int height);

}  // namespace testdata
