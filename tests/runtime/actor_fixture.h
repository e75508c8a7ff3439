// The game fixture with the world root made, and what actor tests share:
// loading a record from bytes, an action table that records its events.
#pragma once
#include "runtime/world/actor.h"
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/paint.h"
#include "sprite/vault.h"
#include "tests/runtime/game_fixture.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/actor_writer.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A full redraw of the engine's tree beside its screen: what each frame
// drawn through the dirty list must show.
class FullRedraw {
public:
    explicit FullRedraw(SDL_Surface* screen)
        : screen(screen),
          reference(SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, 0xFF0000, 0xFF00, 0xFF, 0),
                    SDL_FreeSurface),
          target(reference.get())
    {
    }
    // The first row of the screen unlike a full redraw of the tree; -1 when
    // they are the same.
    int firstDifferentRow()
    {
        SDL_FillRect(reference.get(), nullptr, 0);
        krEngine->Tree()->DrawWalk(krEngine->Window(), krEngine->Tree()->Root(), &target);
        for (int y = 0; y < screen->h; ++y)
            if (std::memcmp(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch,
                            static_cast<uint8_t*>(reference->pixels) + y * reference->pitch,
                            size_t(screen->w) * 4) != 0)
                return y;
        return -1;
    }

private:
    SDL_Surface* screen;
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> reference;
    KrPaintTarget target;
};

// Every event that reaches a table, as "<actor clone name> <event>".
struct RecordingActions : ActorActions {
    std::vector<std::string> events;
    uint32_t run(Actor& actor, ActorEvent event, uint32_t, const ActorEventArgs&) override
    {
        events.push_back(std::string(actor.CloneName()) + " " + std::to_string(int(event)));
        return 0;
    }
};

// A table pointer the seams never look into.
inline Action* fakeTable()
{
    static char table;
    return reinterpret_cast<Action*>(&table);
}

class ActorFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        root = new Axis();
    }
    void TearDown() override
    {
        actorRegistry().DeleteActors(true);
        // Actors neither alive nor defined stay for their owner; the tests
        // own theirs.
        for (const ActorRef& ref : actorRegistry().Snapshot()) {
            Actor* a = ref.get();
            if (a && a != root && a != root->EventsCanvas()) delete a;
        }
        EXPECT_EQ(actorRegistry().LiveCount(), 2u);  // the world root and its frame
        delete root;
        EXPECT_EQ(actorRegistry().LiveCount(), 0u);
        ActorRegistry& r = actorRegistry();
        r.ResetCloneCounters();
        r.rootDepthCounter = 0;
        r.sharedAnimations.clear();
        GameFixture::TearDown();
    }

    // Reads one record at the start of bytes; consumed: where it stopped.
    Actor* load(const std::vector<uint8_t>& bytes, uint32_t version, int64_t* consumed = nullptr)
    {
        testdata::Era era;
        era.definitionVersion = version;
        testdata::enterDefinitionSettings(era);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        SDL_ClearError();
        Actor* actor = Actor::Load(rw, version);
        if (consumed) *consumed = SDL_RWtell(rw);
        SDL_RWclose(rw);
        return actor;
    }
    static std::vector<uint8_t> record(uint32_t version, const testdata::ActorDef& def)
    {
        testdata::Era era;
        era.definitionVersion = version;
        return testdata::writeActorRecord(era, def);
    }

    // A sprite actor showing an opaque 8 x 8 square at (x, y), at that depth;
    // the tree walked, so that it is hit where it shows. Where the actors'
    // tables are real ones, the actor takes `table` instead of the stand-in.
    Actor* squareActor(const char* name, double x, double y, int32_t depth = 0, Action* table = fakeTable())
    {
        // The sprite of an actor name is the vault's resource of that name.
        if (!krEngine->Vault()->GetResource(name, KR_SPRITE_RESOURCE)) {
            ReaderSettingsScope settings;
            SpritePicture picture(8, 8);
            for (int py = 0; py < 8; ++py)
                for (int px = 0; px < 8; ++px) picture.set(px, py, 255, 255, 255);
            krEngine->Vault()->AddResource(
                readSprite(writeSpriteBody(oneFrameSprite(frameFromPicture(picture), name))).release());
        }
        Actor* a = new Actor(name, nullptr, ACTOR_TYPE_SPRITE, 0, 0, table, true, -1);
        a->Register();
        EXPECT_TRUE(a->AddAnimation("a", "", 1, 1, 0, 0, 30));
        a->SetAnimation("a", false);
        a->OwnImage()->SetZDepth(depth);
        a->SetPos(x, y);
        krEngine->Tree()->Walk();
        return a;
    }

    Axis* root = nullptr;
};
