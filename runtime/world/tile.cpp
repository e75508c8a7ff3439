#include "runtime/world/tile.h"
#include "sprite/engine.h"
#include "sprite/fixed.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
#include "sprite/sprite_frame.h"
#include <algorithm>

namespace {

// Tile offsets stay where their fixed-point form fits 32 bits with room
// for the owner's position.
constexpr int32_t kMaxTileOffset = (1 << 19) - 1;

void deleteNode(KrImNode* node)
{
    if (!node) return;
    if (krEngine)
        krEngine->Tree()->DeleteNode(node);
    else
        delete node;
}

}  // namespace

int32_t opaquePixelCount(KrFrame* frame)
{
    if (!frame) return 0;
    int32_t opaque = 0;
    for (int32_t y = 0; y < frame->height; ++y)
        for (int32_t x = 0; x < frame->width; ++x)
            opaque += frame->HitTestPixel(x + frame->offsetX, y + frame->offsetY);
    return opaque;
}

Tile::Tile(Actor* owner_) : owner(owner_)
{
    // The owner's sprites are drawn only while they and every node above
    // them are fully visible; the set stays with its owner until it goes.
    base = new KrSprite(owner->SpriteResource(), owner);
    base->SetOwnerHasTiles(true);
    if (owner->Sprite()) owner->Sprite()->SetOwnerHasTiles(true);
    base->SetAction("text");
    if (krEngine) krEngine->Tree()->AddNode(base, owner->NodeForChildren());
    owner->SetAnimation("text", false);
}

Tile::~Tile()
{
    // The base node takes the element sprites with it.
    deleteNode(base);
}

void Tile::AddElement(uint32_t key, uint16_t image, uint8_t frame, int32_t x, int32_t y)
{
    auto found = elements.find(key);
    if (found != elements.end()) {
        deleteNode(found->second.sprite);
        elements.erase(found);
    }
    TileElement e;
    e.sprite = new KrSprite(owner->SpriteResource(), owner);
    e.sprite->SetOwnerHasTiles(true);
    // Without an animation of that name the sprite keeps its first one.
    e.sprite->SetAction(GetImageName(image));
    e.sprite->SetFrame(frame);
    e.frame = frame;
    e.image = image;
    e.x = std::max(-kMaxTileOffset, std::min(kMaxTileOffset, x));
    e.y = std::max(-kMaxTileOffset, std::min(kMaxTileOffset, y));
    e.sprite->SetPos(e.x * KR_FIXED_ONE, e.y * KR_FIXED_ONE);
    if (krEngine) krEngine->Tree()->AddNode(e.sprite, base);
    elements[key] = e;
}

void Tile::Load(const stTileRecord& record)
{
    sized = false;
    name = record.name;
    std::copy(std::begin(record.params), std::end(record.params), params);
    imageNames = record.images;
    for (const stTileRecord::Element& e : record.elements) AddElement(e.key, e.image, e.frame, e.x, e.y);
}

void Tile::CopyFrom(const Tile& other)
{
    sized = false;
    name = other.name;
    std::copy(std::begin(other.params), std::end(other.params), params);
    imageNames = other.imageNames;
    for (const auto& entry : other.elements) {
        const TileElement& e = entry.second;
        AddElement(entry.first, e.image, e.frame, e.x, e.y);
    }
    // A copied set without tiles has nothing to show in place of its
    // animation: the owner shows the set's animation again.
    if (elements.empty()) owner->SetAnimation(name, false);
}

vekString Tile::GetImageName(int32_t index) const
{
    return index >= 0 && size_t(index) < imageNames.size() ? imageNames[size_t(index)] : vekString();
}

std::vector<KrSprite*> Tile::Sprites() const
{
    std::vector<KrSprite*> sprites;
    sprites.reserve(elements.size());
    for (const auto& entry : elements) sprites.push_back(entry.second.sprite);
    return sprites;
}

void Tile::ComputeSize()
{
    area = 0;
    KrRect covered(0, 0, 0, 0);
    for (const auto& entry : elements) {
        KrSprite* sprite = entry.second.sprite;
        if (!sprite->IsVisibleInTree()) continue;
        area += opaquePixelCount(sprite->CurrentFrame());
        KrFrame* frame = sprite->CurrentFrame();
        if (!frame) continue;
        // The frame's rectangle at the tile's position relative to the base.
        KrTransform at;
        at.x = entry.second.x * KR_FIXED_ONE;
        at.y = entry.second.y * KR_FIXED_ONE;
        KrRect box;
        frame->CalcBounds(at, &box);
        if (box.IsEmpty()) continue;
        covered.xmin = std::min(covered.xmin, box.xmin);
        covered.ymin = std::min(covered.ymin, box.ymin);
        covered.xmax = std::max(covered.xmax, box.xmax);
        covered.ymax = std::max(covered.ymax, box.ymax);
    }
    width = covered.xmax - covered.xmin + 1;
    height = covered.ymax - covered.ymin + 1;
    sized = true;
}

int32_t Tile::Area()
{
    if (!sized) ComputeSize();
    return area;
}

int32_t Tile::Width()
{
    if (!sized) ComputeSize();
    return width;
}

int32_t Tile::Height()
{
    if (!sized) ComputeSize();
    return height;
}
