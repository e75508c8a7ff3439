// A tile set: many small sprites, each showing one frame of one of the
// owner's animations at a position relative to the owner, all children of a
// base sprite under the owner's image, so that they move, hide and collide
// with it. The owner shows the animation "text", which has no frames in a
// game, so only the tiles show.
//
// Invariants: every element's sprite is a child of the base node and is
// deleted with its element; an element entered under a key already present
// replaces it (the old sprite goes). The size caches hold the last
// ComputeSize until the elements change.
#pragma once
#include "core/string.h"
#include "runtime/world/actor.h"
#include "sprite/rect.h"
#include <cstdint>
#include <map>
#include <vector>

class KrFrame;
class KrSprite;

// The opaque pixels of a sprite frame (0 for none).
int32_t opaquePixelCount(KrFrame* frame);

class Tile {
public:
    // Needs the owner's sprite resource; the base node goes under its image.
    explicit Tile(Actor* owner);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    void Load(const stTileRecord& record);
    // Takes other's names and elements (keys, images, frames, positions);
    // a copy without elements leaves its owner showing the set's animation.
    void CopyFrom(const Tile& other);
    // The image (animation) name of an index, "" for one without a name.
    vekString GetImageName(int32_t index) const;

    // Opaque pixels of the visible tiles, and the size of the rectangle
    // they cover together with the origin (1 x 1 without tiles).
    int32_t Area();
    int32_t Width();
    int32_t Height();
    int32_t Count() const { return int32_t(elements.size()); }
    // The elements' sprites, in key order.
    std::vector<KrSprite*> Sprites() const;
    KrSprite* BaseNode() const { return base; }

private:
    struct TileElement {
        KrSprite* sprite = nullptr;
        uint8_t frame = 0;
        uint16_t image = 0;
        int32_t x = 0, y = 0;
    };
    void AddElement(uint32_t key, uint16_t image, uint8_t frame, int32_t x, int32_t y);
    void ComputeSize();

    Actor* owner;
    KrSprite* base = nullptr;
    vekString name;
    uint32_t params[7] = {};
    std::vector<vekString> imageNames;
    std::map<uint32_t, TileElement> elements;
    bool sized = false;
    int32_t area = 0, width = 1, height = 1;
};
