// Actors with box-only images (exact overlap counts: the overlap's area),
// in view and with collisions on, under event tables loaded from records;
// a recording stand-in for the action bodies notes each record that runs
// and may act on it.
#pragma once
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/events/actor_tables.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/collide/collisions.h"
#include "sprite/image.h"
#include "tests/runtime/actor_fixture.h"
#include "tools/writer/action_writer.h"
#include <functional>
#include <string>
#include <vector>

namespace collisiontest {

// Each record that ran, as "<event actor>:<record tag>/<collide actor>".
inline std::vector<std::string>& ran()
{
    static std::vector<std::string> log;
    return log;
}

// Called after a record is noted, with its tag.
inline std::function<void(Actor*, Actor*, const std::string&)>& onRun()
{
    static std::function<void(Actor*, Actor*, const std::string&)> f;
    return f;
}

struct RecordRuns : ActionBodies {
    void RunRecord(Action*, stAction* record, Actor* event, Actor* collide) override
    {
        const std::string tag = vekString(record->TargetName()).GetCharBuf();
        ran().push_back(std::string(event->CloneName()) + ":" + tag + "/" + (collide ? collide->CloneName() : "-"));
        if (onRun()) onRun()(event, collide, tag);
    }
    // A record the test runs itself responds for real.
    int PhysicalResponse(int moveType, int massType, double eventMass, double collideMass, double eventMultiplier,
                         double collideMultiplier) override
    {
        return builtinActionBodies().PhysicalResponse(moveType, massType, eventMass, collideMass, eventMultiplier,
                                                      collideMultiplier);
    }
};

inline RecordRuns& recordRuns()
{
    static RecordRuns recorder;
    return recorder;
}

// A Collision (or Collision Finish) record against other, told by its tag.
inline testdata::RecordImage hit(const std::string& other, const std::string& tag, int side = 0, bool once = false,
                                 uint32_t event = EVENT_COLLISION)
{
    testdata::RecordImage r;
    r.type(ACTION_DESTROY_ACTOR).target(tag).event(event).eventName(other).u8(70, uint32_t(side)).u8(71, once);
    return r;
}

inline testdata::RecordImage finish(const std::string& other, const std::string& tag)
{
    return hit(other, tag, 0, false, EVENT_COLLISION_FINISH);
}

inline Action* loadTable(const std::string& name, const std::string& inherited,
                         const std::vector<testdata::RecordImage>& records)
{
    const testdata::Era era{"2.1.5", 49};
    testdata::ActionTableDef def;
    def.name = name;
    def.inherited = inherited;
    for (const testdata::RecordImage& r : records) def.records.push_back({r, testdata::Packing::Raw});
    std::vector<uint8_t> bytes = testdata::actionTable(era, def);
    testdata::enterDefinitionSettings(era);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    Action* table = Action::Load(rw, int32_t(era.definitionVersion));
    SDL_RWclose(rw);
    return table;
}

}  // namespace collisiontest

class CollisionFixture : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        gameState.packedGame = 1;
        installActorTables();
        collisiontest::ran().clear();
        collisiontest::onRun() = nullptr;
        recording.put(eventServices().actionBodies, &collisiontest::recordRuns());
        clearInCollision();
    }
    void TearDown() override
    {
        collisiontest::onRun() = nullptr;
        for (const ActorRef& ref : actorRegistry().Snapshot())
            if (Actor* a = ref.get()) a->SetTable(nullptr);
        recording.restore();
        removeActorTables();
        Action::DeleteAll();
        clearInCollision();
        ActorFixture::TearDown();
    }
    // A w x h box-only actor standing at (x, y) in view; the table of its
    // name when one is loaded.
    Actor* make(const char* name, double x, double y, int w = 10, int h = 10)
    {
        Action* table = nullptr;
        Action::Tables().FindValue(vekString(name), table);
        Actor* a = new Actor(name, nullptr, ACTOR_TYPE_FRAME, w, h, table, false, -1);
        a->Register();
        a->GetImage()->SetBoxOnly(true);
        a->SetPos(x, y);
        a->SaveAnteriorPosition();  // standing still
        actorRegistry().EnterVision(a);
        krEngine->Tree()->Walk();
        return a;
    }
    // One collision pass; the records that ran in it.
    std::vector<std::string> pass()
    {
        collisiontest::ran().clear();
        ProcessCollisions();
        return collisiontest::ran();
    }
    StandIn<ActionBodies*> recording;
};
