#include "runtime/world/cursor.h"
#include "core/le_read.h"
#include "sprite/engine.h"
#include "sprite/sprite.h"
#include "runtime/world/world_services.h"
#include <vector>

namespace {

constexpr int32_t cursorDepth = 0xFFFF;  // above every node of the game
constexpr double cursorFramesPerSecond = 30.0;
constexpr int cursorHalfSize = 8;  // the system cursor's dirty square is 17 x 17

// The custom cursor now shown, by the name of its image; none while the
// system cursor shows.
bool customCursorShown = false;
vekString shownImage;
// The ids of the cursor nodes made so far, for a reload to delete them.
std::vector<int32_t> madeNodeIds;

// The node of a cursor image is keyed by the hash of the image's file name.
// The tree keys only ids of 0 and above: a long name's top hash bit is
// dropped, or its node would never be found again.
int32_t cursorNodeId(const vekString& imageName)
{
    return static_cast<int32_t>(imageName.GetFileName().GetHash() & 0x7FFFFFFFu);
}

KrImNode* cursorNode(const vekString& imageName)
{
    return krEngine->Tree()->FindNodeById(cursorNodeId(imageName));
}

void hideShownCursor()
{
    if (!customCursorShown) return;
    if (KrImNode* node = cursorNode(shownImage)) node->SetVisible(0);
}

void forgetShownCursor()
{
    customCursorShown = false;
    shownImage.Clear();
}

KrSpriteResource* cursorResource(const stCursor& cursor)
{
    KrResource* resource = krEngine->Vault()->GetResource(cursor.imageName, KR_SPRITE_RESOURCE);
    return resource ? resource->ToSpriteResource() : nullptr;
}

KrImNode* findOrCreateCursorNode(const stCursor& cursor, KrSpriteResource* resource)
{
    if (KrImNode* node = cursorNode(cursor.imageName)) return node;
    KrSprite* sprite = new KrSprite(resource);
    sprite->SetNodeId(cursorNodeId(cursor.imageName));
    madeNodeIds.push_back(cursorNodeId(cursor.imageName));
    sprite->SetZDepth(cursorDepth);
    // The pointer's own image lies where the pointer is: hit tests pass
    // through it to the actors below.
    sprite->SetHitTest(false);
    krEngine->Tree()->AddNode(sprite, nullptr);
    return sprite;
}

}  // namespace

void removeCursorImages()
{
    if (krEngine)
        for (int32_t id : madeNodeIds)
            if (KrImNode* node = krEngine->Tree()->FindNodeById(id)) krEngine->Tree()->DeleteNode(node);
    madeNodeIds.clear();
    forgetShownCursor();
}

bool stCursor::Load(SDL_RWops* stream, stCursor& cursor)
{
    uint8_t spare = 0;
    return cursor.imageName.Read(stream, false) && readU16(stream, cursor.framesAcross) &&
           readU16(stream, cursor.framesDown) && readU16(stream, cursor.hotSpotX) && readU16(stream, cursor.hotSpotY) &&
           readU8(stream, cursor.animate) && readU8(stream, spare);
}

void drawCursor(const stCursor* cursor, int x, int y)
{
    if (!krEngine) return;
    if (!cursor) {
        krEngine->DirtyList()->AddRect(
            KrRect(x - cursorHalfSize, y - cursorHalfSize, x + cursorHalfSize, y + cursorHalfSize));
        worldServices().showSystemCursor(SDL_ENABLE);
        hideShownCursor();
        forgetShownCursor();
        return;
    }
    KrSpriteResource* resource = cursorResource(*cursor);
    if (!resource) return;
    worldServices().showSystemCursor(SDL_DISABLE);
    KrImNode* node = findOrCreateCursorNode(*cursor, resource);
    node->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
    if (customCursorShown && shownImage != cursor->imageName) hideShownCursor();
    node->SetVisible(KR_VISIBLE);
    if (cursor->animate)
        if (KrSprite* sprite = node->ToSprite()) sprite->AdvanceFrame(cursorFramesPerSecond, true);
    customCursorShown = true;
    shownImage = cursor->imageName;
}
