// Regions loaded from a written game definition: a view that moves across
// them loads and unloads their actors; membership on both sides follows
// destroyed actors and regions.
#include "runtime/events/builtin_actions.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/world/region.h"
#include "tests/runtime/actor_fixture.h"
#include "tests/support/deferred_deletes.h"
#include "tools/writer/world_writer.h"
#include <algorithm>
#include <climits>
#include <functional>

using namespace testdata;

namespace {

// Gives every loaded actor a table and records its events.
struct RegionActions : DeferredDeletes {
    RecordingActions recorded;
    std::vector<std::string>& events = recorded.events;
    std::function<void(Actor&, ActorEvent)> onEvent;

    void prepareActor(Actor& actor, uint32_t) override { actor.SetTable(fakeTable()); }
    uint32_t run(Actor& actor, ActorEvent event, uint32_t serial, const ActorEventArgs& args) override
    {
        recorded.run(actor, event, serial, args);
        if (onEvent) onEvent(actor, event);
        return 0;
    }
};

class RegionTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        actionsStandIn.put(worldServices().actorActions, &actions);
    }
    void TearDown() override
    {
        RegionLoad::DeleteAll();
        gameState.gameMode = 0;
        gameState.packedGame = 0;
        gameData.gameStream = nullptr;
        if (rw) SDL_RWclose(rw);
        actionsStandIn.restore();
        ActorFixture::TearDown();
    }

    // Loads a definition with these regions over boxes named a.0, b.0,
    // shared.0 and c.0 (and any more actors given), then enters a packed
    // game's game mode with a 100 x 80 view at (0, 0).
    void loadLevel(const std::vector<RegionDef>& regions,
                   const std::vector<std::pair<std::string, ActorDef>>& more = {})
    {
        Era era;
        era.definitionVersion = 49;
        GameDefinitionDef def;
        def.regions = regions;
        std::vector<std::pair<std::string, ActorDef>> actors = {{"a.0", boxActor("a", 10, 10, 4, 0, 0, 255)},
                                                                {"b.0", boxActor("b", 1010, 10, 4, 0, 255, 0)},
                                                                {"shared.0", boxActor("shared", 500, 10, 4, 255, 0, 0)},
                                                                {"c.0", boxActor("c", 20, 20, 4, 255, 255, 0)}};
        actors.insert(actors.end(), more.begin(), more.end());
        bytes = writeDefinitionWithActors(era, def, actors);
        rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        ASSERT_TRUE(game->LoadGameData(rw, 0)) << SDL_GetError();
        gameState.packedGame = 1;
        gameState.gameMode = 1;
        view = new ActorEdit("view", nullptr, true, ACTOR_TYPE_VIEW, 0, 0);
        view->SetViewSize(100, 80, false);
        view->SetPos(0, 0);
    }
    static bool alive(const char* cloneName)
    {
        Actor** a = actorRegistry().aliveNames.Find(cloneName);
        return a && *a && !isActorCode(*a);
    }
    static Actor* actor(const char* cloneName)
    {
        Actor** a = actorRegistry().aliveNames.Find(cloneName);
        return a ? *a : nullptr;
    }
    // The view moves; every actor is out of sight, then the regions update
    // and the deferred deletes apply.
    void moveViewTo(double x, double y)
    {
        view->SetPos(x, y);
        for (const ActorRef& ref : actorRegistry().Snapshot())
            if (Actor* a = ref.get()) a->Set(ACTOR_IN_VISION, false);
        RegionLoad::UpdateAll();
        actions.applyDeletes();
    }

    RegionActions actions;
    StandIn<ActorActions*> actionsStandIn;
    Bytes bytes;
    SDL_RWops* rw = nullptr;
    Actor* view = nullptr;
};

TEST_F(RegionTest, AViewMovingAcrossTwoRegionsUnloadsTheLeftAndLoadsTheRight)
{
    loadLevel({{0, 0, 200, 100, 0, {"a.0", "shared.0"}}, {1000, 0, 200, 100, 0, {"b.0", "shared.0"}}});
    ASSERT_EQ(RegionLoad::All().size(), 2u);
    moveViewTo(0, 0);
    EXPECT_TRUE(alive("a.0"));
    EXPECT_TRUE(alive("shared.0"));
    EXPECT_FALSE(alive("b.0"));
    EXPECT_EQ(actor("a.0")->regions.size(), 1u);
    const uint32_t sharedSerial = actor("shared.0")->Serial();

    moveViewTo(1050, 0);
    EXPECT_FALSE(alive("a.0"));
    EXPECT_TRUE(alive("b.0"));
    // The shared actor was flagged when the left region went, and the right
    // region took it back before the delete applied.
    ASSERT_TRUE(alive("shared.0"));
    EXPECT_EQ(actor("shared.0")->Serial(), sharedSerial);
    EXPECT_FALSE(RegionLoad::All()[0]->Loaded());
    EXPECT_TRUE(RegionLoad::All()[1]->Loaded());
    EXPECT_EQ(
        std::count(actions.events.begin(), actions.events.end(), "b.0 " + std::to_string(int(ActorEvent::Create))), 1);

    // Coming back re-creates the destroyed actor from the game data.
    moveViewTo(0, 0);
    EXPECT_TRUE(alive("a.0"));
    EXPECT_FALSE(alive("b.0"));
}

TEST_F(RegionTest, AnActorReloadedFromItsParkedCopyComesBackWhereTheGameDataPlacedIt)
{
    // A sprite actor, unlike a canvas, leaves a parked copy when its region
    // goes; the region's return revives that copy.
    ActorDef sprite;
    sprite.name = "s";
    sprite.x = -60;
    sprite.y = 7;
    loadLevel({{-100, 0, 300, 100, 0, {"s.0"}}, {1000, 0, 200, 100, 0, {"b.0"}}}, {{"s.0", sprite}});
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("s.0"));
    actor("s.0")->SetPos(-50, 9);
    moveViewTo(1050, 0);
    ASSERT_FALSE(alive("s.0"));
    ASSERT_EQ(actorRegistry().ParkedCount(), 1u);
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("s.0"));
    EXPECT_EQ(actor("s.0")->vars->x, -60);
    EXPECT_EQ(actor("s.0")->vars->y, 7);
    EXPECT_EQ(actor("s.0")->originX, -60);
    EXPECT_EQ(actor("s.0")->originY, 7);
}

TEST_F(RegionTest, ANameWhoseLastCloneWasMadeAtRunTimeComesBackAsTheGameDataShowedIt)
{
    // The copy CreateActor made is the last of the name to go, so it is the
    // one parked; the region's return revives the name from it.
    ActorDef sprite;
    sprite.name = "s";
    sprite.x = -60;
    sprite.y = 7;
    sprite.depth = 1234;
    sprite.opacity = 51;
    sprite.colour = 0x102030;
    loadLevel({{-100, 0, 300, 100, 0, {"s.0"}}, {1000, 0, 200, 100, 0, {"b.0"}}}, {{"s.0", sprite}});
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("s.0"));
    ASSERT_NE(builtin::CreateActor(vekString("s"), vekString("icon"), vekString(""), vekString(""), 50, 5, true),
              nullptr);
    ASSERT_TRUE(alive("s.1"));
    moveViewTo(1050, 0);
    ASSERT_FALSE(alive("s.0"));
    ASSERT_FALSE(alive("s.1"));
    ASSERT_EQ(actorRegistry().ParkedCount(), 1u);
    moveViewTo(0, 0);
    Actor* back = actor("s.0");
    ASSERT_TRUE(alive("s.0"));
    EXPECT_EQ(back->vars->x, -60);
    EXPECT_EQ(back->vars->y, 7);
    EXPECT_EQ(back->GetImage()->ZDepth(), 1234);
    EXPECT_NEAR(back->vars->transp, (255 - 51) / 255.0, 1e-6);
    EXPECT_EQ(back->vars->r, 0x10);
    EXPECT_EQ(back->vars->b, 0x30);
}

TEST_F(RegionTest, AParkedCopyLeavesWithoutADestroyEvent)
{
    // The actor that left fires Destroy Actor once; its hidden copy never
    // took part in the game, neither when it expires nor when the game ends.
    static uint32_t now = 1000;
    StandIn clock(worldServices().gameClock, [] { return now; });
    ActorDef sprite;
    sprite.name = "s";
    loadLevel({{-100, 0, 300, 100, 0, {"s.0"}}, {1000, 0, 200, 100, 0, {"b.0"}}}, {{"s.0", sprite}});
    const std::string created = "s.0 " + std::to_string(int(ActorEvent::Create));
    const std::string destroyed = "s.0 " + std::to_string(int(ActorEvent::Destroy));
    moveViewTo(0, 0);
    for (int expires = 0; expires < 2; ++expires) {
        SCOPED_TRACE(expires);
        actions.events.clear();
        moveViewTo(1050, 0);
        ASSERT_EQ(actorRegistry().ParkedCount(), 1u);
        EXPECT_EQ(std::count(actions.events.begin(), actions.events.end(), destroyed), 1);
        actions.events.clear();
        now += expires ? 30001 : 0;
        actorRegistry().DeleteParkedActors(expires == 0);
        EXPECT_EQ(actorRegistry().ParkedCount(), 0u);
        moveViewTo(0, 0);
        std::vector<std::string> ofS;
        std::copy_if(actions.events.begin(), actions.events.end(), std::back_inserter(ofS),
                     [](const std::string& e) { return e.rfind("s.0 ", 0) == 0; });
        EXPECT_EQ(ofS, std::vector<std::string>{created});
    }
}

TEST_F(RegionTest, ADestroyedActorNeverComesBackThroughItsName)
{
    // Its plain name has an index entry of its own, at the same record: a
    // lookup of it gives the record as a template, which CreateActor copies,
    // and leaves the destroyed actor gone.
    ActorDef sprite;
    sprite.name = "s";
    sprite.x = -60;
    loadLevel({{-100, 0, 300, 100, 0, {"s.0"}}}, {{"s.0", sprite}});
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("s.0"));
    ASSERT_EQ(builtin::DestroyActor(vekString("s")), 1);
    actions.applyDeletes();
    ASSERT_FALSE(alive("s.0"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Actor* found = actorRegistry().GetActor(vekString("s"));
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->Has(ACTOR_ALIVE));
        EXPECT_FALSE(alive("s.0"));
    }
    Actor* made = builtin::CreateActor(vekString("s"), vekString("icon"), vekString(""), vekString(""), 50, 5, true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->CloneName(), "s.1");
    EXPECT_EQ(made->vars->x, 50);
    EXPECT_FALSE(alive("s.0"));
    EXPECT_TRUE(alive("s.1"));
}

TEST_F(RegionTest, ASharedActorStaysWhileARegionHoldingItMeetsTheView)
{
    loadLevel({{0, 0, 600, 100, 0, {"shared.0"}}, {400, 0, 600, 100, 0, {"shared.0"}}});
    moveViewTo(450, 0);  // both load; the later one takes the shared actor over
    ASSERT_TRUE(alive("shared.0"));
    const Actor* shared = actor("shared.0");
    ASSERT_EQ(shared->regions.size(), 1u);
    EXPECT_EQ(shared->regions[0], RegionLoad::All()[1]);
    EXPECT_FALSE(RegionLoad::All()[0]->Holds(shared));
    moveViewTo(900, 0);  // the left one unloads
    ASSERT_TRUE(alive("shared.0"));
    actor("shared.0")->Set(ACTOR_IN_VISION, true);
    view->SetPos(2000, 0);
    RegionLoad::UpdateAll();
    actions.applyDeletes();
    ASSERT_TRUE(alive("shared.0")) << "an actor in sight is not deleted";
    EXPECT_FALSE(actor("shared.0")->Has(ACTOR_DESTROY_OUT_OF_VISION));
    EXPECT_TRUE(actor("shared.0")->regions.empty());
}

TEST_F(RegionTest, WhichRegionsMeetTheView)
{
    // The view covers (0, 0) ... (99, 79): edges that touch count as meeting.
    struct Case {
        RegionDef region;
        bool loads;
    } cases[] = {
        {{99, 0, 20, 20, 0, {"a.0"}}, true},    // its left edge on the view's right edge
        {{100, 0, 20, 20, 0, {"a.0"}}, false},  // one pixel beyond
        {{-20, 0, 21, 20, 0, {"a.0"}}, true},   // right edge on the view's left edge
        {{-21, 0, 21, 20, 0, {"a.0"}}, false},
        {{0, 79, 20, 20, 0, {"a.0"}}, true},  // top on the view's bottom
        {{0, 80, 20, 20, 0, {"a.0"}}, false},
        // A side below the minimum of 15 keeps the frame's side and its
        // position on that axis: 200 at 0 from the construction.
        {{300, 300, 0, 20, 0, {"a.0"}}, false},                             // zero width: at (0, 300)
        {{300, 10, 14, 20, 0, {"a.0"}}, true},                              // too narrow: at (0, 10), 200 wide
        {{10, 300, 20, -5, 0, {"a.0"}}, true},                              // negative height: at (10, 0), 200 high
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, {"a.0"}}, false},  // far away, huge
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, {"a.0"}}, true},   // huge, covering the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.region.x) + "," + std::to_string(c.region.y) + " " +
                     std::to_string(c.region.width) + "x" + std::to_string(c.region.height));
        RegionTest::TearDown();
        RegionTest::SetUp();
        loadLevel({c.region});
        moveViewTo(0, 0);
        EXPECT_EQ(RegionLoad::All()[0]->Loaded(), c.loads);
        EXPECT_EQ(alive("a.0"), c.loads);
    }
}

TEST_F(RegionTest, AStillViewComparesOnlyItsPositionAnyPositionLoads)
{
    // (-123, 456) is an ordinary position: the first update loads there.
    loadLevel({{-150, 400, 100, 100, 0, {"a.0"}}});
    moveViewTo(-123, 456);
    EXPECT_TRUE(alive("a.0"));
    // A region moved under a still view is not looked at again...
    RegionLoad::All()[0]->FrameImage()->SetPosSize(5000, 5000, 20, 20);
    moveViewTo(-123, 456);
    EXPECT_TRUE(alive("a.0"));
    // ...until the view moves.
    moveViewTo(-122, 456);
    EXPECT_FALSE(alive("a.0"));
}

TEST_F(RegionTest, AnActorCreatedByCreateActorWhileLoadingGetsItsOwnCreateOnce)
{
    loadLevel({{0, 0, 100, 100, 0, {"a.0"}}});
    actions.onEvent = [](Actor& a, ActorEvent e) {
        if (e == ActorEvent::Create && std::string(a.CloneName()) == "a.0") actorRegistry().GetActor("c.0");
    };
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("c.0"));
    const std::string create = " " + std::to_string(int(ActorEvent::Create));
    EXPECT_EQ(std::count(actions.events.begin(), actions.events.end(), "a.0" + create), 1);
    EXPECT_EQ(std::count(actions.events.begin(), actions.events.end(), "c.0" + create), 1);
    EXPECT_EQ(actor("c.0")->regions.size(), 1u) << "it joined the loading region";
    EXPECT_EQ(RegionLoad::All()[0]->ActorCount(), 2u);
}

TEST_F(RegionTest, AnActorDestroyedDuringTheCreateEventsOfItsRegionIsDeleted)
{
    // a.0's Create destroys c.0, which the pass reaches later; a.0's own
    // Create then makes an actor and destroys itself, so the pass starts
    // again over both. Neither survives the next tick.
    loadLevel({{0, 0, 100, 100, 0, {"a.0", "c.0"}}});
    actions.onEvent = [](Actor& a, ActorEvent e) {
        if (e != ActorEvent::Create || std::string(a.CloneName()) != "a.0") return;
        EXPECT_EQ(builtin::DestroyActor(vekString("c.0")), 1);
        actorRegistry().GetActor("b.0");
        EXPECT_EQ(builtin::DestroyActor(vekString("a.0")), 1);
    };
    moveViewTo(0, 0);
    EXPECT_FALSE(alive("a.0"));
    EXPECT_FALSE(alive("c.0"));
    EXPECT_TRUE(alive("b.0"));
}

TEST_F(RegionTest, DestroyedActorsAndRegionsLeaveEachOther)
{
    loadLevel({{0, 0, 100, 100, 0, {"a.0", "c.0"}}});
    moveViewTo(0, 0);
    RegionLoad* region = RegionLoad::All()[0];
    ASSERT_EQ(region->ActorCount(), 2u);
    delete actor("a.0");
    EXPECT_EQ(region->ActorCount(), 1u);
    Actor* c = actor("c.0");
    delete region;
    EXPECT_TRUE(c->regions.empty());
    EXPECT_EQ(actorRegistry().loadingRegion, nullptr);
}

TEST_F(RegionTest, AGameWithoutRegionsLoadsEveryCloneThroughTheDefaultRegion)
{
    loadLevel({});
    game->PrepareRegions();
    ASSERT_NE(RegionLoad::DefaultRegion(), nullptr);
    EXPECT_EQ(RegionLoad::DefaultRegion()->Names().size(), 4u);
    moveViewTo(0, 0);
    for (const char* name : {"a.0", "b.0", "shared.0", "c.0"}) EXPECT_TRUE(alive(name)) << name;
}

TEST_F(RegionTest, LeavingGameModeLetsTheNextOneLoadTheRegionsAgain)
{
    loadLevel({{0, 0, 100, 100, 1, {"a.0"}}});
    EXPECT_EQ(actorRegistry().loadingRegion, RegionLoad::All()[0]) << "the start region";
    moveViewTo(0, 0);
    ASSERT_TRUE(alive("a.0"));
    // What leaving game mode does to the actors and regions.
    gameState.clearingActors = 1;
    actorRegistry().DeleteActors(false);
    gameState.clearingActors = 0;
    RegionLoad::ClearAll();
    ASSERT_FALSE(alive("a.0"));
    moveViewTo(0, 0);
    EXPECT_TRUE(alive("a.0"));
}

}  // namespace
