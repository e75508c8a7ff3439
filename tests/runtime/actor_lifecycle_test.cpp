// Construction, clone indexes, copies, parents and destruction.
#include "platform/clock.h"
#include "runtime/data/path.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/game/frame_tick.h"
#include "sprite/sprite.h"
#include "tests/runtime/actor_fixture.h"
#include <algorithm>
#include <map>

using namespace testdata;

namespace {

// A game stream holding records under an actor index.
class IndexedActors : public ActorFixture {
protected:
    // The game's pointer is cleared before the stream is closed, and the base teardown runs last,
    // so it finds no closed stream in gameData. A test that did not call index has a null stream,
    // hence the check.
    void TearDown() override
    {
        gameData.gameStream = nullptr;
        if (stream) SDL_RWclose(stream);
        ActorFixture::TearDown();
    }
    // Writes the records one after another into bytes, enters each name in the actor index with
    // its offset, then opens the stream over the result. Call it before the first GetActor, which
    // needs both the index entry and the stream to read a definition.
    void index(const std::vector<ActorDef>& defs, uint32_t version = 49)
    {
        bytes.assign(16, 0);  // offset 0 means "none"
        for (const ActorDef& d : defs) {
            // The offset is taken before the record is appended, so it points at the record's
            // first byte: 16 for the first, and 16 plus the first record's length for the second.
            actorRegistry().actorIndex.Add(vekString(d.name.c_str()), stActorState{uint32_t(bytes.size()), 0});
            const std::vector<uint8_t> r = record(version, d);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        // The reader's settings must be for the version the records were written in, because the
        // version decides which fields a record holds.
        Era era;
        era.definitionVersion = version;
        enterDefinitionSettings(era);
        // SDL reads from this memory without copying it, so bytes must not grow or change once the
        // stream is open; that is why all records are appended first.
        stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        gameData.gameStream = stream;
        gameData.dataVersion = version;
    }
    static ActorDef named(const char* name, const char* parent)
    {
        ActorDef d;
        d.name = name;
        d.parent = parent;
        return d;
    }
    // Backs the stream, so it has to live until TearDown has closed it; a local of index would be
    // gone by then.
    std::vector<uint8_t> bytes;
    SDL_RWops* stream = nullptr;
};

TEST_F(IndexedActors, ParentCyclesAndSpecialNamesEndAtTheWorldRoot)
{
    // a and b name each other, self names itself and odd names a special name, so each of these
    // chains has to be broken at the root. kid is the ordinary case, with a parent that is already
    // loaded.
    index({named("a", "b"), named("b", "a"), named("self", "self"), named("odd", "Collide Actor"), named("kid", "a")});
    ActorRegistry& r = actorRegistry();
    Actor* a = r.GetActor("a");
    ASSERT_NE(a, nullptr) << SDL_GetError();
    Actor* b = r.GetActor("b", false, false, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Parent(), b);
    EXPECT_EQ(b->Parent(), root);  // b's parent a was still being read
    EXPECT_EQ(r.GetActor("self")->Parent(), root);
    EXPECT_EQ(r.GetActor("odd")->Parent(), root);
    Actor* kid = r.GetActor("kid");
    EXPECT_EQ(kid->Parent(), a);
    // The parent link exists twice, between the actors and between their image nodes in the scene
    // tree, and the two have to agree.
    EXPECT_EQ(kid->GetImage()->Parent(), a->GetImage());
}

TEST_F(ActorFixture, CloneIndexesOutsideAndInGameMode)
{
    Actor* balls[3];
    for (int i = 0; i < 3; ++i) balls[i] = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    EXPECT_STREQ(balls[0]->CloneName(), "ball.0");
    EXPECT_STREQ(balls[2]->CloneName(), "ball.2");
    delete balls[2];
    // With ball.2 deleted the highest index left is 1, so the next clone is 2 again rather than 3.
    balls[2] = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    EXPECT_STREQ(balls[2]->CloneName(), "ball.2");
    // A given index raises the counter.
    Actor* far = new Actor("ball", nullptr, 0, 0, 0, nullptr, false, 9);
    // The counter holds the highest index given out, not the next free one: 9 here, although 3 to
    // 8 were skipped.
    EXPECT_EQ(*actorRegistry().cloneCounters.Find("ball"), 9);

    gameState.gameMode = 1;
    // An index of -1 leaves the choice to the constructor. In game mode that gives 0, even though
    // a ball.0 exists; with the seventh argument true, as for forced below, numbering goes on from
    // the counter: 9 + 1 = 10.
    Actor* inGame = new Actor("ball", nullptr, 0, 0, 0, nullptr, false, -1);
    EXPECT_EQ(inGame->CloneIndex(), 0);
    Actor* forced = new Actor("ball", nullptr, 0, 0, 0, nullptr, true, -1);
    EXPECT_EQ(forced->CloneIndex(), 10);
    delete inGame;
    delete forced;
    delete far;
    gameState.gameMode = 0;
    for (Actor* a : balls) delete a;
    // Once the last ball is gone the counter entry itself is removed, not just lowered.
    EXPECT_EQ(actorRegistry().cloneCounters.Find("ball"), nullptr);
}

TEST_F(ActorFixture, LongNamesAreCutToTheRecordsFields)
{
    const std::string name(60, 'q');
    Actor* a = new Actor(name.c_str(), nullptr, 0, 0, 0, nullptr, false, 123456);
    EXPECT_EQ(std::string(a->vars->name), name.substr(0, 32));
    // The clone name is name, dot and index, cut to 41 characters. With 60 letters nothing of
    // ".123456" is left in it, so the index has to be read from cloneindex.
    EXPECT_EQ(std::string(a->CloneName()), name.substr(0, 41));
    EXPECT_EQ(a->vars->cloneindex, 123456);
    delete a;
    // Clone names near the cut, with every width of index.
    for (size_t length : {1, 30, 36, 39, 40, 41, 45})
        for (int32_t index : {0, 7, -5, 2147483647, -2147483647 - 1}) {
            const std::string shortName(length, 'r');
            Actor* b = new Actor(shortName.c_str(), nullptr, 0, 0, 0, nullptr, false, index);
            // 30 letters with 2147483647 make 30 + 1 + 10 = 41 characters and just fit, while the
            // smallest int needs 42 and loses its last digit. At 40 letters only the dot remains,
            // and at 41 not even that.
            EXPECT_EQ(std::string(b->CloneName()), (shortName + "." + std::to_string(index)).substr(0, 41));
            delete b;
        }
}

TEST_F(ActorFixture, DestroyingAParentKeepsTheChildrenOfOtherLiveActors)
{
    for (uint8_t mode : {0, 1}) {
        // Without the cast a uint8_t would be printed as a character.
        SCOPED_TRACE(int(mode));
        gameState.gameMode = mode;
        Actor* parent = new Actor("frame", nullptr, ACTOR_TYPE_FRAME, 10, 10, nullptr, false, -1);
        Actor* child = new ActorEdit("kid", parent, false, ACTOR_TYPE_SPRITE, 0, 0);
        Actor* grandchild = new ActorEdit("grandkid", child, false, ACTOR_TYPE_SPRITE, 0, 0);
        // A node of another live actor under the parent's image whose parent
        // pointer says otherwise (as a parked copy's may).
        Actor* stray = new ActorEdit("stray", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
        krEngine->Tree()->ReparentNode(stray->GetImage(), parent->GetImage());
        ASSERT_EQ(child->Parent(), parent);
        child->SetPos(5, 6);
        delete parent;
        // child hangs on the parent by both links, stray by its image node alone, so the
        // destructor cannot rely on parent pointers to find what it must move to the root.
        for (Actor* a : {child, stray}) {
            EXPECT_TRUE(actorRegistry().IsActorValid(a));
            EXPECT_EQ(a->Parent(), root);
            EXPECT_EQ(a->GetImage()->Parent(), root->GetImage());
        }
        // Only direct children move up; a grandchild stays where it is until its own parent goes.
        EXPECT_EQ(grandchild->Parent(), child);
        delete child;
        EXPECT_EQ(grandchild->Parent(), root);
        delete grandchild;
        delete stray;
    }
    gameState.gameMode = 0;
}

TEST_F(ActorFixture, SerialsAreNeverReused)
{
    Actor* a = new Actor("ball", nullptr, 0, 0, 0, nullptr, false, -1);
    // Taken while a is alive. The allocator may give b the address a had, and a ref that checked
    // the address alone would then yield b; the serial tells them apart.
    const ActorRef ref(a);
    const uint32_t serial = a->Serial();
    delete a;
    Actor* b = new Actor("ball", nullptr, 0, 0, 0, nullptr, false, -1);
    EXPECT_GT(b->Serial(), serial);
    EXPECT_EQ(ref.get(), nullptr);  // even when b took a's address
    EXPECT_EQ(ActorRef(b).get(), b);
    delete b;
}

TEST_F(ActorFixture, ParkedCopiesLiveThirtySecondsOfGameClock)
{
    // Static, because a lambda without captures could not read an ordinary local.
    static uint32_t now = 1000;
    StandIn clock(worldServices().gameClock, [] { return now; });
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    ActorRegistry& r = actorRegistry();
    Actor* ball = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    ball->Register();
    // With packedGame and gameMode both set, deleting a registered actor leaves a parked copy: a
    // separate actor, neither alive nor visible, listed under the same name.
    delete ball;
    ASSERT_EQ(r.ParkedCount(), 1u);
    const GlDynArray<Actor*>* clones = r.Clones("ball");
    ASSERT_NE(clones, nullptr);
    Actor* copy = clones->At(0);
    EXPECT_FALSE(copy->Has(ACTOR_ALIVE));
    EXPECT_EQ(copy->GetImage()->Visible(), 0);
    // Parked at 1000, the copy has an age of 30000 at 31000 and stays; at 31001 it is over the
    // limit and goes, after which copy is a dangling pointer.
    now += 30000;
    r.DeleteParkedActors(false);
    EXPECT_EQ(r.ParkedCount(), 1u);  // exactly 30000 ms is not more than 30000
    now += 1;
    r.DeleteParkedActors(false);
    EXPECT_EQ(r.ParkedCount(), 0u);
    EXPECT_EQ(r.Clones("ball"), nullptr);

    Actor* again = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    again->Register();
    delete again;
    // A parked copy that comes alive again is no longer parked.
    Actor* revived = r.Clones("ball")->At(0);
    EXPECT_EQ(Actor::Clone(revived, false, false, 0, 0, false, false), revived);
    EXPECT_EQ(r.ParkedCount(), 0u);
    // Force deletes whatever is still on the parked list, so revived survives only if coming alive
    // took it off.
    r.DeleteParkedActors(true);
    EXPECT_TRUE(r.IsActorValid(revived));
    delete revived;
    // The clock has not moved since, so a copy parked by the delete above has age 0 and could go
    // only by force.
    r.DeleteParkedActors(true);  // force takes them all at once
    EXPECT_EQ(r.ParkedCount(), 0u);

    // Clearing the game's actors parks nothing.
    Actor* cleared = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    cleared->Register();
    // The flag must be up while DeleteActors runs: game mode is still on and the actor is
    // registered, the same conditions that left a parked copy above.
    gameState.clearingActors = 1;
    r.DeleteActors(true);
    gameState.clearingActors = 0;
    EXPECT_EQ(r.ParkedCount(), 0u);
    EXPECT_EQ(r.Clones("ball"), nullptr);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

TEST_F(ActorFixture, CopiesOfADefinition)
{
    gameState.packedGame = 1;
    Actor* def = new ActorEdit("ship", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    def->SetPos(30, 40);
    // In a packed game the definition itself becomes the live actor.
    EXPECT_EQ(Actor::Clone(def, false, false, 0, 0, false, false), def);
    EXPECT_TRUE(def->Has(ACTOR_ALIVE));
    EXPECT_FALSE(def->Has(ACTOR_DEFINED));
    gameState.packedGame = 0;
    Actor* copy = Actor::Clone(def, true, false, 0, 0, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->vars->x, 40);  // the source's position plus (10, 10)
    EXPECT_EQ(copy->vars->y, 50);
    // With the third argument true the given position is used as it stands, without the (10, 10)
    // step.
    Actor* placed = Actor::Clone(def, true, true, -7, 8, false, false);
    EXPECT_EQ(placed->vars->x, -7);
    Actor* plain = Actor::Clone(def, false, false, 0, 0, false, true);
    // Called this way, Clone keeps the source's index instead of taking the next one.
    EXPECT_EQ(plain->CloneIndex(), def->CloneIndex());
    EXPECT_TRUE(plain->Has(ACTOR_ALIVE));
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    // Clone can answer null, here for an actor built with the third argument true, so its result
    // needs checking.
    EXPECT_EQ(Actor::Clone(view, true, false, 0, 0, true, false), nullptr);
}

}  // namespace

namespace {

// The parked copy of a child hangs under the live parent; destroying the
// parent must leave the copy a node of its own, which its own deletion
// then frees once.
TEST_F(ActorFixture, AParkedCopyOutlivesTheParentItWasParkedUnder)
{
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    Actor* parent = new ActorEdit("frame", nullptr, false, ACTOR_TYPE_FRAME, 10, 10);
    parent->Register();
    Actor* child = new ActorEdit("kid", parent, false, ACTOR_TYPE_SPRITE, 0, 0);
    child->Register();
    delete child;
    ActorRegistry& r = actorRegistry();
    ASSERT_EQ(r.ParkedCount(), 1u);
    Actor* copy = r.Clones("kid")->At(0);
    EXPECT_EQ(copy->Parent(), parent);
    EXPECT_EQ(copy->GetImage()->Parent(), parent->GetImage());
    // Both of the copy's links lead to this parent, and either one left in place would point at
    // freed memory.
    delete parent;
    ASSERT_TRUE(r.IsActorValid(copy));
    EXPECT_EQ(copy->Parent(), root);
    EXPECT_EQ(copy->GetImage()->Parent(), root->GetImage());
    r.DeleteParkedActors(true);
    EXPECT_EQ(r.Clones("kid"), nullptr);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

// The parked copy of an actor shares the stored paths it follows; the
// route of a MoveTo is the actor's own and goes with it, so the copy, which
// may come alive again when its region is loaded, takes no path from it.
TEST_F(ActorFixture, AParkedCopySharesStoredPathsButNotARoute)
{
    struct DeletedRoutes : ActorPaths {
        std::vector<Path*> deleted;
        // Keeps the pointers instead of freeing them, because the paths in this test are locals
        // and must not be deleted.
        void destroyMovePath(Path* p) override { deleted.push_back(p); }
    } paths;
    StandIn<ActorPaths*> pathsStandIn;
    pathsStandIn.put(worldServices().actorPaths, &paths);
    gameState.packedGame = 1;
    gameState.gameMode = 1;
    Path stored, route;
    for (const bool onRoute : {false, true}) {
        SCOPED_TRACE(onRoute ? "on a route" : "on a stored path");
        Actor* walker = new ActorEdit("walker", nullptr, false, ACTOR_TYPE_FRAME, 10, 10);
        walker->Register();
        walker->xPath = walker->yPath = &stored;
        if (onRoute) walker->StartMove(&route);
        delete walker;
        ActorRegistry& r = actorRegistry();
        ASSERT_EQ(r.ParkedCount(), 1u);
        Actor* copy = r.Clones("walker")->At(0);
        EXPECT_EQ(copy->xPath, onRoute ? nullptr : &stored);
        EXPECT_EQ(copy->yPath, onRoute ? nullptr : &stored);
        // The route is handed over once, when the walker is deleted; a stored path must not be,
        // since other actors may follow it.
        EXPECT_EQ(paths.deleted, onRoute ? std::vector<Path*>{&route} : std::vector<Path*>{});
        // Emptied before the parked copy is deleted, so that a path wrongly handed over by the
        // first pass's copy would show up in the second pass's comparison.
        paths.deleted.clear();
        r.DeleteParkedActors(true);
    }
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

TEST_F(ActorFixture, CreateActorFiresOnceAtRegistrationOfAPendingDefinition)
{
    RecordingActions events;
    StandIn recording(worldServices().actorActions, &events);
    gameState.packedGame = 1;
    Actor* a = new ActorEdit("ship", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    // Both actors get a table, which leaves the pending flag as the difference between them.
    a->SetTable(fakeTable());
    a->Set(ACTOR_CREATE_PENDING, true);
    a->Register();
    a->Register();
    // Entries are compared whole, as clone name, blank and event number, so other events of the
    // same actor do not count.
    const std::string create = "ship.0 " + std::to_string(int(ActorEvent::Create));
    EXPECT_EQ(std::count(events.events.begin(), events.events.end(), create), 1);
    // Without the pending flag, nothing fires.
    Actor* b = new ActorEdit("ship", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    b->SetTable(fakeTable());
    b->Register();
    EXPECT_EQ(std::count(events.events.begin(), events.events.end(), create), 1);
    a->SetTable(nullptr);
    b->SetTable(nullptr);
    gameState.packedGame = 0;
}

}  // namespace
