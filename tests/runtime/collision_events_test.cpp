// Collision events frame by frame: contact found by pixels or by the pass's
// pair set, once-per-contact, Collision Finish, sides, key order, and actors
// created or ended while the pass runs.
#include "runtime/world/physical_response.h"
#include "tests/runtime/collision_fixture.h"
#include <algorithm>
#include <random>

using namespace collisiontest;
using Log = std::vector<std::string>;

TEST(CollisionSides, EachCodeAcceptsItsSectorWithTheBoundariesOnOneSide)
{
    struct Case {
        double angle;
        const char* matching;  // the codes 1..7 that match, as digits
    };
    const Case cases[] = {
        {0, "36"},    {45, "36"},   {45.001, "15"},   {90, "15"},  {135, "15"}, {135.001, "46"}, {180, "46"},
        {-180, "46"}, {-135, "46"}, {-134.999, "25"}, {-90, "25"}, {-45, "25"}, {-44.999, "36"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (int side = 1; side <= 7; ++side)
            if (collisionSideMatches(side, c.angle)) got += char('0' + side);
        EXPECT_EQ(got, c.matching) << c.angle;
        EXPECT_TRUE(collisionSideMatches(COLLISION_ANY_SIDE, c.angle));
    }
    EXPECT_FALSE(collisionSideMatches(-1, 0));
}

TEST_F(CollisionFixture, TwoActorsNamingEachOtherEachGetTheirOwnEventsAndFinish)
{
    loadTable("A", "", {hit("B", "hit"), finish("B", "end")});
    loadTable("B", "", {hit("A", "hit"), finish("A", "end")});
    Actor* a = make("A", 0, 0);
    Actor* b = make("B", 5, 5);
    // A's action moves it away: B's test still takes the pass's answer.
    onRun() = [](Actor* e, Actor*, const std::string& tag) {
        if (tag == "hit" && std::string(e->CloneName()) == "A.0") e->SetPos(100, 100);
    };
    EXPECT_EQ(pass(), (Log{"A.0:hit/B.0", "B.0:hit/A.0"}));
    EXPECT_TRUE(isInCollision(a, b) && isInCollision(b, a));
    onRun() = nullptr;
    EXPECT_EQ(pass(), (Log{"A.0:end/B.0", "B.0:end/A.0"}));
    EXPECT_EQ(pass(), Log{});
    a->SetPos(9, 0);  // one column in common
    EXPECT_EQ(pass(), (Log{"A.0:hit/B.0", "B.0:hit/A.0"}));
}

TEST_F(CollisionFixture, OncePerContactRunsInTheFirstFrameOfEachContact)
{
    loadTable("A", "", {hit("B", "once", 0, true), hit("B", "every"), finish("B", "end")});
    Actor* a = make("A", 0, 0);
    make("B", 5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0", "A.0:every/B.0"}));
    EXPECT_EQ(pass(), (Log{"A.0:every/B.0"}));
    a->SetPos(-50, 0);
    EXPECT_EQ(pass(), (Log{"A.0:end/B.0"}));
    a->SetPos(0, 0);
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0", "A.0:every/B.0"}));
}

TEST_F(CollisionFixture, APairNotTestedKeepsItsContactUntilATestFindsItApart)
{
    loadTable("A", "", {hit("B", "once", 0, true), finish("B", "end")});
    Actor* a = make("A", 0, 0);
    Actor* b = make("B", 5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0"}));
    actorRegistry().LeaveVision(b);
    a->SetPos(-50, 0);
    EXPECT_EQ(pass(), Log{});
    a->SetPos(0, 0);
    actorRegistry().EnterVision(b);
    EXPECT_EQ(pass(), Log{});  // still the same contact
    a->SetPos(-50, 0);
    EXPECT_EQ(pass(), (Log{"A.0:end/B.0"}));
}

TEST_F(CollisionFixture, ANameOfATableAndOfItsInheritedTableIsTestedTwice)
{
    loadTable("Base", "", {hit("W", "base")});
    loadTable("A", "Base", {hit("W", "own"), hit("W", "ownOnce", 0, true)});
    make("A", 0, 0);
    make("W", 5, 0);
    // The second test takes the pair set's answer and runs the table's
    // records again, now as a contact that already was.
    EXPECT_EQ(pass(), (Log{"A.0:own/W.0", "A.0:ownOnce/W.0", "A.0:own/W.0"}));
}

TEST_F(CollisionFixture, TheNamesTestedFollowTablesLoadedAfterAPass)
{
    loadTable("A", "Base", {hit("W", "own")});
    make("A", 0, 0);
    make("W", 5, 0);
    make("V", 0, 5);
    EXPECT_EQ(pass(), (Log{"A.0:own/W.0"}));
    loadTable("Top", "", {hit("V", "top")});
    EXPECT_EQ(pass(), (Log{"A.0:own/W.0"}));
    // A table without collision records that joins the chain.
    loadTable("Base", "Top", {});
    EXPECT_EQ(pass(), (Log{"A.0:own/W.0", "A.0:top/V.0"}));
}

TEST_F(CollisionFixture, TheRecordsRunFollowTablesMadeAndEndedBetweenPasses)
{
    loadTable("A", "Base", {hit("B", "own", 0, true)});
    make("A", 0, 0);
    make("B", 5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:own/B.0"}));
    EXPECT_EQ(pass(), Log{});  // a lasting contact, and no record runs again
    Action* base = loadTable("Base", "", {hit("B", "base"), hit("Any Actor", "any")});
    EXPECT_EQ(pass(), (Log{"A.0:base/B.0", "A.0:any/B.0"}));
    delete base;
    EXPECT_EQ(pass(), Log{});
}

TEST_F(CollisionFixture, ATableMadeByARecordServesTheRestOfItsDispatch)
{
    // A inherits Mid, which inherits Top; Top is not loaded when the pass
    // starts, and the record of A loads it.
    loadTable("A", "Mid", {hit("B", "own")});
    loadTable("Mid", "Top", {});
    make("A", 0, 0);
    make("B", 5, 0);
    bool loaded = false;
    collisiontest::onRun() = [&](Actor*, Actor*, const std::string& tag) {
        if (tag != "own" || loaded) return;
        loaded = true;
        loadTable("Top", "", {hit("Any Actor", "top")});
    };
    EXPECT_EQ(pass(), (Log{"A.0:own/B.0", "A.0:top/B.0"}));
    EXPECT_EQ(pass(), (Log{"A.0:own/B.0", "A.0:top/B.0"}));
}

TEST_F(CollisionFixture, AnyActorRunsTheNameThenTheCloneNameThenAnyActor)
{
    loadTable("A", "", {hit("Any Actor", "any"), hit("B.0", "clone"), hit("B", "name")});
    make("A", 0, 0);
    make("B", 5, 0);
    make("C", 100, 0);  // apart: nothing
    make("D", 0, 5);    // named by no record: Any Actor tests it
    EXPECT_EQ(pass(), (Log{"A.0:name/B.0", "A.0:clone/B.0", "A.0:any/B.0", "A.0:any/D.0"}));
}

TEST_F(CollisionFixture, AKeyWhoseRecordsAllWereSkippedGoesToTheInheritedTable)
{
    // A rests on top of B: the angle is 90 degrees, "Top Side".
    loadTable("Base", "", {hit("B", "baseTop", COLLISION_TOP_SIDE), hit("B", "baseLeft", COLLISION_LEFT_SIDE)});
    loadTable("A", "Base", {hit("B", "left", COLLISION_LEFT_SIDE), hit("B", "never", 7)});
    make("A", 0, 0);
    make("B", 0, 8);
    // Both tables name B, so B is tested twice.
    EXPECT_EQ(pass(), (Log{"A.0:baseTop/B.0", "A.0:baseTop/B.0"}));
}

TEST_F(CollisionFixture, InALastingContactTheRecordsWithoutTheOnceFlagRunAlongTheChain)
{
    loadTable("Base", "", {hit("B", "every")});
    loadTable("A", "Base", {hit("B", "once", 0, true)});
    make("A", 0, 0);
    make("B", 5, 0);
    // B is tested twice, the second time in a contact that goes on.
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0", "A.0:every/B.0"}));
    EXPECT_EQ(pass(), (Log{"A.0:every/B.0", "A.0:every/B.0"}));
}

TEST_F(CollisionFixture, TheSideComesFromTheContactNormal)
{
    struct Case {
        double x, y;  // A's place against B at (0, 0), both 10 x 10
        const char* tag;
    };
    const Case cases[] = {{0, -8, "top"}, {0, 8, "bottom"}, {-8, 0, "left"}, {8, 0, "right"}};
    loadTable("A", "",
              {hit("B", "top", COLLISION_TOP_SIDE), hit("B", "bottom", COLLISION_BOTTOM_SIDE),
               hit("B", "left", COLLISION_LEFT_SIDE), hit("B", "right", COLLISION_RIGHT_SIDE)});
    Actor* a = make("A", 0, 0);
    Actor* b = make("B", 0, 0);
    for (const Case& c : cases) {
        a->SetPos(c.x, c.y);
        clearInCollision();
        EXPECT_EQ(pass(), Log{std::string("A.0:") + c.tag + "/B.0"}) << c.tag;
        // The side test moves nobody.
        EXPECT_EQ(a->vars->x, c.x);
        EXPECT_EQ(a->vars->y, c.y);
        EXPECT_EQ(b->vars->x, 0);
        EXPECT_EQ(b->vars->y, 0);
    }
}

TEST_F(CollisionFixture, TheAngleIsComputedOnlyForASideCodeAndOncePerDispatch)
{
    loadTable("A", "", {hit("B", "any"), hit("B", "any2")});
    loadTable("S", "", {hit("B", "top", COLLISION_TOP_SIDE), hit("B", "top2", COLLISION_TOP_SIDE)});
    Actor* a = make("A", 0, 0);
    Actor* s = make("S", 0, 0);
    Actor* b = make("B", 0, 8);
    (void)s;
    for (Actor* actor : {a, s}) {
        int computed = 0;
        const auto compute = [&] { return ++computed, 90.0; };
        ContactAngle angle(compute);
        ran().clear();
        Action::DispatchCollision(actor->Table(), actor, false, 1, COLLISION_KEYS_ALL, angle, b);
        EXPECT_EQ(ran().size(), 2u);
        EXPECT_EQ(computed, actor == a ? 0 : 1) << actor->CloneName();
    }
}

TEST_F(CollisionFixture, ANewActorNeverInheritsTheContactOfAnActorThatWent)
{
    loadTable("A", "", {hit("B", "once", 0, true), finish("B", "end")});
    make("A", 0, 0);
    Actor* b = make("B", 5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0"}));
    delete b;
    // Often at the old actor's address, and with its clone name; apart, so
    // no Finish is owed to it.
    Actor* c = make("B", 50, 0);
    EXPECT_EQ(pass(), Log{});
    c->SetPos(5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:once/B.0"}));  // a new contact
    EXPECT_EQ(inCollisionCount(), 1u);
}

TEST_F(CollisionFixture, ActorsEndedAndCreatedDuringThePassAreHandledSafely)
{
    loadTable("A", "", {hit("B", "hit")});
    std::vector<Actor*> bs;
    for (int i = 0; i < 4; ++i) bs.push_back(make("B", 5, 0));
    make("A", 0, 0);
    make("A", 0, 0);
    int made = 0;
    onRun() = [&](Actor*, Actor* other, const std::string&) {
        // The first contact ends the next candidate and adds collision
        // actors and candidates, enough to grow every set.
        if (other == bs[0] && made == 0) {
            delete bs[1];
            for (; made < 64; ++made) make(made % 2 ? "A" : "B", 200, 200);
        }
    };
    const Log log = pass();
    EXPECT_EQ(log.front(), "A.0:hit/B.0");
    for (const std::string& line : log) EXPECT_EQ(line.find("/B.1"), std::string::npos) << line;
    EXPECT_EQ(std::count(log.begin(), log.end(), "A.1:hit/B.3"), 1);
}

TEST_F(CollisionFixture, CandidatesWithoutTheAliveOrCollisionFlagAreSkipped)
{
    loadTable("A", "", {hit("B", "hit"), finish("B", "end")});
    make("A", 0, 0);
    Actor* b = make("B", 5, 0);
    EXPECT_EQ(pass(), (Log{"A.0:hit/B.0"}));
    b->SetCollisionState(false);
    EXPECT_EQ(pass(), Log{});  // not tested: no Finish either
    b->SetCollisionState(true);
    b->Set(ACTOR_ALIVE, false);
    EXPECT_EQ(pass(), Log{});
    b->Set(ACTOR_ALIVE, true);
    EXPECT_EQ(pass(), (Log{"A.0:hit/B.0"}));
}

namespace {

// One random scene played for some frames: actors of three names with
// random boxes and tables, whose actions move, resize, hide, end, disable,
// create, destroy and push apart actors. The log of every record that ran, frame by
// frame.
using MakeActor = std::function<Actor*(const char*, double, double, int, int)>;

Log playScene(unsigned seed, bool broad, const MakeActor& make)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* names[] = {"A", "B", "C"};
    for (const char* name : names) {
        std::vector<testdata::RecordImage> records;
        for (int r = 0, n = 1 + pick(4); r < n; ++r) {
            const std::string other = pick(4) == 0 ? "Any Actor" : names[pick(3)];
            const std::string tag = std::string(name) + std::to_string(r);
            if (pick(3) == 0)
                records.push_back(finish(other, tag + "f"));
            else
                records.push_back(hit(other, tag, pick(3) == 0 ? 1 + pick(6) : 0, pick(3) == 0));
        }
        loadTable(name, pick(3) == 0 ? names[pick(3)] : "", records);
    }
    std::vector<Actor*> actors;
    for (int i = 0; i < 24; ++i)
        actors.push_back(make(names[pick(3)], pick(200), pick(200), 4 + pick(40), 4 + pick(40)));
    Log log;
    onRun() = [&](Actor* event, Actor* collide, const std::string& tag) {
        switch (pick(17)) {
        case 0: event->SetPos(pick(200), pick(200)); break;
        case 1: collide->SetPos(collide->vars->x + pick(9) - 4, collide->vars->y + pick(9) - 4); break;
        case 2: collide->Set(ACTOR_ALIVE, false); break;
        case 3: collide->SetCollisionState(false); break;
        case 4: actors.push_back(make(names[pick(3)], pick(200), pick(200), 4 + pick(30), 4 + pick(30))); break;
        case 5: actorRegistry().LeaveVision(collide); break;
        case 6: event->GetImage()->SetSize(4 + pick(40), 4 + pick(40)); break;  // no move: no walk follows
        case 7: collide->GetImage()->SetVisible(collide->GetImage()->Visible() ? 0 : 1); break;
        case 8: {
            // Another actor than the two the dispatch still holds.
            const size_t at = size_t(pick(int(actors.size())));
            if (actors[at] != event && actors[at] != collide) {
                delete actors[at];
                actors.erase(actors.begin() + long(at));
            }
            break;
        }
        case 9: GetCollisionNormal(event, collide, MOVE_BOTH_ACTORS, false); break;  // their contact ends
        default: break;
        }
        (void)tag;
    };
    setCollisionBroadPhase(broad);
    for (int frame = 0; frame < 12; ++frame) {
        for (Actor* a : actors)
            if (pick(2)) a->SetPos(a->vars->x + pick(11) - 5, a->vars->y + pick(11) - 5);
        log.push_back("frame " + std::to_string(frame));
        ProcessCollisions();
        for (const std::string& line : ran()) log.push_back(line);
        ran().clear();
    }
    setCollisionBroadPhase(true);
    onRun() = nullptr;
    for (Actor* a : actors) delete a;
    Action::DeleteAll();
    clearInCollision();
    actorRegistry().ResetCloneCounters();
    return log;
}

}  // namespace

class BroadPhase : public CollisionFixture {};

TEST_F(BroadPhase, RandomScenesGiveTheEventsOfTestingEveryPairInTheirOrder)
{
    size_t events = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const MakeActor place = [this](const char* n, double x, double y, int w, int h) { return make(n, x, y, w, h); };
        const Log all = playScene(seed, false, place);
        const Log broad = playScene(seed, true, place);
        ASSERT_EQ(broad, all) << "seed " << seed;
        events += all.size();
    }
    EXPECT_GT(events, 60u * 12 * 3);  // the scenes do fire events
}
