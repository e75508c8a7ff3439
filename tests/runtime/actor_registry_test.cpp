// The actor registry: special names, lookups, input owners, and its
// invariants under random creation, copying, destruction and parking.
#include "platform/clock.h"
#include "runtime/frame_tick.h"
#include "sprite/image.h"
#include "tests/runtime/actor_fixture.h"
#include <map>
#include <random>
#include <set>

namespace {

TEST_F(ActorFixture, SpecialNamesAnswerTheirCodes)
{
    ActorRegistry& r = actorRegistry();
    const std::pair<const char*, uintptr_t> cases[] = {
        {"Event Actor", 1}, {"Parent Actor", 2}, {"Creator Actor", 3}, {"Collide Actor", 4},
        {"parent", 2},      {"creator", 3},      {"collide", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetActor(c.first)), c.second) << c.first;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetActor(c.first, true)), c.second) << c.first;
    }
    // An actor of a special name does not take the code's place.
    Actor* odd = new ActorEdit("collide", nullptr, false, 0, 0, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetActor("collide")), 4u);
    EXPECT_EQ(r.GetActor("collide.0"), odd);
    delete odd;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetActor("collide")), 4u);
}

TEST_F(ActorFixture, LookupsByIndexTheViewAndInputOwners)
{
    ActorRegistry& r = actorRegistry();
    Actor* a = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    Actor* b = new ActorEdit("ball", nullptr, false, 0, 0, 0);
    Actor* kid = new ActorEdit("kid", b, false, 0, 0, 0);
    EXPECT_EQ(r.GetCloneByIndex("ball", 1), b);
    EXPECT_EQ(r.GetCloneByIndex("ball", 5), nullptr);
    EXPECT_EQ(r.FindViewActor(), nullptr);
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    EXPECT_EQ(r.FindViewActor(), view);
    EXPECT_EQ(view->eventMask, EVENTALL);  // outside game mode

    EXPECT_TRUE(r.CanReceiveInput(a));
    r.PushInputOwner(b);
    EXPECT_TRUE(r.CanReceiveInput(b));
    EXPECT_TRUE(r.CanReceiveInput(kid));
    EXPECT_FALSE(r.CanReceiveInput(a));
    delete b;  // the owner leaves the stack with it
    EXPECT_EQ(r.InputOwner(), nullptr);
    EXPECT_TRUE(r.CanReceiveInput(a));
    delete a;
    delete kid;
    delete view;
}

TEST_F(ActorFixture, TheViewInGameModeTakesNoMouseEvents)
{
    game->gameMode = 1;
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    EXPECT_EQ(view->eventMask, uint32_t(-200));
    EXPECT_EQ(view->eventMask & (EVENTMOUSEBUTTONDOWN | EVENTMOUSEBUTTONUP | EVENTMOUSEENTER | EVENTMOUSELEAVE), 0u);
    EXPECT_TRUE(view->Has(ACTOR_IS_VIEW));
    EXPECT_FALSE(view->Has(ACTOR_COLLISION_ENABLED));
    EXPECT_EQ(view->GetImage()->ZDepth(), 60000);
    // Centred on the origin: a 640 x 480 game shows (-320, -240) at the top left.
    EXPECT_EQ(view->vars->x, -320);
    EXPECT_EQ(view->vars->y, -240);
    delete view;
    game->gameMode = 0;
}

// The registry against a model: random creation of clones of two names,
// copies, destruction (with parking in a running packed game) and the
// deletion of parked copies.
TEST_F(ActorFixture, RegistryInvariantsUnderRandomChanges)
{
    static uint32_t now = 0;
    gameClock = [] { return now; };
    game->packedGame = 1;
    game->gameMode = 1;
    ActorRegistry& r = actorRegistry();
    const char* names[] = {"ship", "rock"};
    std::map<std::string, std::vector<ActorRef>> model;  // clones by name, creation order
    std::mt19937 random(1234);
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        size_t total = 2;  // the world root and its frame
        for (const char* name : names) {
            std::vector<ActorRef>& expected = model[name];
            const GlDynArray<Actor*>* clones = r.Clones(name);
            ASSERT_EQ(clones ? size_t(clones->Count()) : 0u, expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(clones->At(int32_t(i)), expected[i].get());
                Actor* a = expected[i].get();
                // Every clone name resolves to its actor in the map its
                // alive flag selects.
                auto& names = a->Has(ACTOR_ALIVE) ? game->aliveNames : game->definedNames;
                Actor** entry = names.Find(a->CloneName());
                ASSERT_TRUE(entry && *entry == a) << a->CloneName();
            }
            total += expected.size();
            // The name entry, when present, is an existing clone.
            for (auto* map : {&game->aliveNames, &game->definedNames}) {
                Actor** entry = map->Find(name);
                if (!entry) continue;
                ASSERT_TRUE(r.IsActorValid(*entry));
                ASSERT_TRUE((*entry)->Name() == name);
            }
        }
        ASSERT_EQ(r.LiveCount(), total);
    };
    for (int step = 0; step < 600; ++step) {
        const char* name = names[random() % 2];
        std::vector<ActorRef>& clones = model[name];
        switch (random() % 5) {
        case 0:
        case 1: {
            Actor* a = new Actor(name, nullptr, 0, 0, 0, nullptr, true, -1);
            a->Register();
            clones.push_back(a);
            break;
        }
        case 2:
            if (!clones.empty()) {
                // In a packed game the source itself comes alive (a parked
                // copy among them), no copy is made.
                Actor* source = clones[random() % clones.size()].get();
                ASSERT_EQ(Actor::Clone(source, true, false, 0, 0, false, false), source);
                ASSERT_TRUE(source->Has(ACTOR_ALIVE));
            }
            break;
        case 3:
            if (!clones.empty()) {
                const size_t i = random() % clones.size();
                const bool last = clones.size() == 1;
                delete clones[i].get();
                clones.erase(clones.begin() + long(i));
                // The last clone of a name leaves a parked copy.
                if (last) {
                    const GlDynArray<Actor*>* parked = r.Clones(name);
                    ASSERT_NE(parked, nullptr);
                    ASSERT_TRUE(r.IsParked(parked->At(0)));
                    clones.push_back(parked->At(0));
                }
            }
            break;
        case 4:
            now += 20000;
            r.DeleteParkedActors(false);
            for (auto& entry : model)
                entry.second.erase(std::remove_if(entry.second.begin(), entry.second.end(),
                                                  [](const ActorRef& ref) { return !ref.get(); }),
                                   entry.second.end());
            break;
        }
        check(step);
        if (HasFatalFailure()) break;
    }
    r.DeleteParkedActors(true);
    game->gameMode = 0;
    game->packedGame = 0;
    gameClock = vekGetTicks;
}

}  // namespace
