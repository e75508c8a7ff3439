/*
 * Builds sprites from a stream or empty in memory and finds the actions they own. Reading goes
 * through a temporary owner, so a record that fails halfway is destroyed together with the actions
 * already read. Actions stay in the order they were read or added, and both lookups rely on that
 * order.
 */
#include "sprite/sprite_resource.h"
#include "core/le_read.h"
#include "sprite/data_string.h"
#include "sprite/sprite.h"

KrSpriteResource* KrSpriteResource::Read(SDL_RWops* body, bool pixelsOnDemand)
{
    std::unique_ptr<KrSpriteResource> r(new KrSpriteResource);
    if (!r->ReadBody(body, pixelsOnDemand)) {
        SDL_SetError("Sprite record is damaged");
        return nullptr;
    }
    return r.release();
}

bool KrSpriteResource::ReadBody(SDL_RWops* body, bool pixelsOnDemand)
{
    uint32_t count;
    if (!readDataString(body, name) || !readU32(body, id) || !readU32(body, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<KrAction> a(new KrAction);
        // The action joins the list only after it has been read whole.
        if (!a->Read(body, pixelsOnDemand)) return false;
        actions.push_back(std::move(a));
    }
    return true;
}

KrSpriteResource* KrSpriteResource::CreateInMemory(const vekString& n)
{
    KrSpriteResource* r = new KrSpriteResource;
    r->SetNameAndId(n, 0);
    return r;
}

const vekString& KrSpriteResource::TypeName() const
{
    static const vekString typeName("Sprite");
    return typeName;
}

KrAction* KrSpriteResource::GetAction(const vekString& n) const
{
    // Searching from the back finds the latest of equal names: with "NONE" at 0 and 3, the one at
    // 3 is returned.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->Name() == n) return it->get();
    return nullptr;
}

KrAction* KrSpriteResource::GetActionById(uint32_t actionId) const
{
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->Id() == actionId) return it->get();
    return nullptr;
}

void KrSpriteResource::AddAction(KrAction* action)
{
    actions.emplace_back(action);
}

KrHitMask* KrSpriteResource::GetCollisionMap(KrImage* image)
{
    KrSprite* sprite = image ? image->ToSprite() : nullptr;
    return sprite ? sprite->CollisionMap() : nullptr;
}
