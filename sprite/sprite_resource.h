// A sprite: named animations, each a list of frames.
#pragma once
#include <SDL.h>
#include <memory>
#include <vector>
#include "sprite/resource.h"
#include "sprite/sprite_action.h"

class KrSpriteResource : public KrResource {
public:
    // Reads a sprite body. pixelsOnDemand: the stream is the container
    // itself, so flagged frames may leave their pixels to be read on first
    // use. Null when the body is short or a frame's pixel block is malformed.
    static KrSpriteResource* Read(SDL_RWops* body, bool pixelsOnDemand);
    static KrSpriteResource* CreateInMemory(const vekString& name);

    int Type() const override { return KR_SPRITE_RESOURCE; }
    const vekString& TypeName() const override;
    KrSpriteResource* ToSpriteResource() override { return this; }
    // The map of a sprite image's current frame, only while its own and its
    // composite scale are both 1.0; otherwise null.
    KrHitMask* GetCollisionMap(KrImage* image) override;

    // The action of that name or id (the latest added wins), or null.
    KrAction* GetAction(const vekString& name) const;
    KrAction* GetActionById(uint32_t id) const;
    // The sprite owns the action from now on.
    void AddAction(KrAction* action);
    int NumActions() const { return int(actions.size()); }
    KrAction* ActionAt(int i) const { return i >= 0 && i < NumActions() ? actions[size_t(i)].get() : nullptr; }

protected:
    // Reads name, id and the actions; false on a short or malformed body.
    bool ReadBody(SDL_RWops* body, bool pixelsOnDemand);

private:
    std::vector<std::unique_ptr<KrAction>> actions;
};
