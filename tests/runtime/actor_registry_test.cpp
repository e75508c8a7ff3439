// The actor registry: special names, lookups, input owners, and its
// invariants under random creation, copying, destruction and parking.
#include "platform/clock.h"
#include "runtime/game/frame_tick.h"
#include "sprite/image.h"
#include "tests/runtime/actor_fixture.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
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
    gameState.gameMode = 1;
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
    gameState.gameMode = 0;
}

// The registry's bookkeeping in its plain form: every name's clones in
// creation order and the entries of both name maps, chosen by linear scans
// as the registry's rules say.
struct RegistryModel {
    std::map<std::string, std::vector<ActorRef>> clones;
    std::map<std::string, ActorRef> alive, defined;

    static std::string nameOf(Actor* a)
    {
        vekString name(a->Name());
        return name.GetCharBuf();
    }
    static void eraseIf(std::map<std::string, ActorRef>& map, const std::string& key, const Actor* a)
    {
        auto found = map.find(key);
        if (found != map.end() && found->second.actor == a) map.erase(found);
    }
    // First of the list whose alive flag is as asked; null when none.
    static Actor* first(const std::vector<ActorRef>& list, bool isAlive)
    {
        for (const ActorRef& ref : list)
            if (ref.get()->Has(ACTOR_ALIVE) == isAlive) return ref.get();
        return nullptr;
    }
    void registered(Actor* a)
    {
        clones[nameOf(a)].push_back(a);
        defined[a->CloneName()] = a;
        defined[nameOf(a)] = a;
    }
    void becameAlive(Actor* a)
    {
        const std::string name = nameOf(a);
        alive[a->CloneName()] = alive[name] = a;
        eraseIf(defined, a->CloneName(), a);
        eraseIf(defined, name, a);
        if (Actor* other = first(clones[name], false)) defined[name] = other;
    }
    // After the actor (gone, of that name and clone name) was destroyed;
    // parked: the copy made while the last clone went, if any.
    void unregistered(const ActorRef& gone, const std::string& name, const std::string& cloneName, Actor* parked)
    {
        std::vector<ActorRef>& list = clones[name];
        list.erase(std::find_if(list.begin(), list.end(), [&](const ActorRef& ref) { return ref == gone; }));
        const bool othersRemain = !list.empty();
        if (parked) registered(parked);
        Actor* a = gone.actor;  // compared, never read
        eraseIf(alive, cloneName, a);
        if (othersRemain) {
            Actor* chosen = first(list, true);
            alive[name] = chosen ? chosen : list.back().get();
        } else {
            alive.erase(name);
        }
        eraseIf(defined, cloneName, a);
        if (!othersRemain)
            defined.erase(name);
        else if (Actor* chosen = first(list, false))
            defined[name] = chosen;
        else
            eraseIf(defined, name, a);
    }
};

// The registry against the model: random creation of clones and
// definitions of two names, copies, destruction of single clones (from the
// front, the back, anywhere) and of every clone of a name, parking in a
// running packed game and the deletion of parked copies.
void randomRegistryChanges(bool packed, uint32_t seed, int steps)
{
    static uint32_t now = 0;
    StandIn clock(worldServices().gameClock, [] { return now; });
    gameState.packedGame = packed;
    gameState.gameMode = 1;
    ActorRegistry& r = actorRegistry();
    const char* names[] = {"ship", "rock"};
    RegistryModel model;
    std::mt19937 random(seed);
    auto sameEntries = [&](const ActorRegistry::NameMap& real, const std::map<std::string, ActorRef>& expected) {
        std::map<std::string, Actor*> found;
        for (GlMapCursor<vekString, Actor*, GlSpreadStringHash> it(real); !it.Done(); it.Next()) {
            vekString key(it.Key());
            const std::string text = key.GetCharBuf();
            for (const char* name : names)
                if (text.compare(0, std::strlen(name), name) == 0) found[text] = it.Value();
        }
        ASSERT_EQ(found.size(), expected.size());
        for (const auto& entry : expected) {
            ASSERT_TRUE(entry.second.get()) << entry.first;
            ASSERT_EQ(found[entry.first], entry.second.get()) << entry.first;
        }
    };
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        size_t total = 2;  // the world root and its frame
        // The order as the walks see it; handing out the lists (which
        // closes the holes that destruction leaves) only now and then.
        std::map<std::string, std::vector<ActorRef>> walked;
        for (const ActorRef& ref : r.Snapshot()) walked[RegistryModel::nameOf(ref.get())].push_back(ref);
        for (const char* name : names) {
            std::vector<ActorRef>& expected = model.clones[name];
            ASSERT_EQ(walked[name], expected);
            ASSERT_EQ(r.CloneCount(name), int32_t(expected.size()));
            if (step % 5 == 0) {
                const GlDynArray<Actor*>* clones = r.Clones(name);
                ASSERT_EQ(clones ? size_t(clones->Count()) : 0u, expected.size());
                for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(clones->At(int32_t(i)), expected[i].get());
            }
            int32_t highest[2] = {-1, -1};  // alive, defined
            for (size_t i = 0; i < expected.size(); ++i) {
                Actor* a = expected[i].get();
                auto firstOfIndex = std::find_if(expected.begin(), expected.end(), [&](const ActorRef& ref) {
                    return ref.get()->CloneIndex() == a->CloneIndex();
                });
                ASSERT_EQ(r.GetCloneByIndex(name, a->CloneIndex()), firstOfIndex->get());
                if (a->Has(ACTOR_ALIVE)) highest[0] = std::max(highest[0], a->CloneIndex());
                if (a->Has(ACTOR_DEFINED)) highest[1] = std::max(highest[1], a->CloneIndex());
            }
            for (int alive = 0; alive < 2; ++alive) {
                int32_t index = -1;
                ASSERT_EQ(r.HighestIndex(name, alive == 0, index), highest[alive] >= 0);
                ASSERT_EQ(index, highest[alive]);
            }
            total += expected.size();
        }
        sameEntries(actorRegistry().aliveNames, model.alive);
        sameEntries(actorRegistry().definedNames, model.defined);
        ASSERT_EQ(r.LiveCount(), total);
        r.CheckInvariants();  // the internal checks raise no false alarm against the model
    };
    // Destroys one clone; the last of a name leaves a parked copy in a
    // running packed game.
    auto destroy = [&](Actor* a) {
        const std::string name = RegistryModel::nameOf(a), cloneName = a->CloneName();
        const ActorRef gone(a);
        const bool last = model.clones[name].size() == 1;
        delete a;
        Actor* parked = nullptr;
        if (last && packed) {
            const GlDynArray<Actor*>* left = r.Clones(vekString(name.c_str()));
            EXPECT_NE(left, nullptr);
            if (!left) return;
            parked = left->At(0);
            EXPECT_TRUE(r.IsParked(parked));
        }
        model.unregistered(gone, name, cloneName, parked);
    };
    for (int step = 0; step < steps; ++step) {
        const char* name = names[random() % 2];
        std::vector<ActorRef>& clones = model.clones[name];
        switch (random() % 10) {
        case 0:
        case 1:
        case 2: {
            Actor* a = new Actor(name, nullptr, 0, 0, 0, nullptr, true, -1);
            model.registered(a);
            a->Register();
            model.becameAlive(a);
            break;
        }
        case 3:
            // A definition, or outside a packed game also a template that
            // is never registered.
            if (random() % 2 || packed) {
                Actor* a = new ActorEdit(name, nullptr, false, 0, 0, 0);
                model.registered(a);
            } else {
                model.registered(new Actor(name, nullptr, 0, 0, 0, nullptr, true, -1));
            }
            break;
        case 4:
            if (!clones.empty()) {
                Actor* source = clones[random() % clones.size()].get();
                Actor* copy = Actor::Clone(source, false, false, 0, 0, false, true);
                ASSERT_NE(copy, nullptr);
                if (packed) {
                    // The source itself comes alive (a parked copy among
                    // them, or once more), no copy is made.
                    ASSERT_EQ(copy, source);
                } else {
                    ASSERT_NE(copy, source);
                    model.registered(copy);
                }
                ASSERT_TRUE(copy->Has(ACTOR_ALIVE));
                model.becameAlive(copy);
            }
            break;
        case 5:
            if (!clones.empty()) destroy(clones[random() % clones.size()].get());
            break;
        case 6:
            if (!clones.empty()) destroy((random() % 2 ? clones.front() : clones.back()).get());
            break;
        case 7:
            // Every clone of the name, in either order, over a snapshot.
            if (random() % 4 == 0) {
                std::vector<ActorRef> all = clones;
                if (random() % 2) std::reverse(all.begin(), all.end());
                for (const ActorRef& ref : all)
                    if (Actor* a = ref.get()) destroy(a);
            }
            break;
        case 8:
            if (packed) {
                std::map<uint32_t, std::string> cloneNames;  // by serial, while they exist
                for (auto& entry : model.clones)
                    for (const ActorRef& ref : entry.second) cloneNames[ref.serial] = ref.get()->CloneName();
                now += 20000;
                r.DeleteParkedActors(false);
                for (auto& entry : model.clones) {
                    std::vector<ActorRef> gone;
                    for (const ActorRef& ref : entry.second)
                        if (!ref.get()) gone.push_back(ref);
                    // At most one parked copy of a name at a time.
                    ASSERT_LE(gone.size(), 1u);
                    for (const ActorRef& ref : gone)
                        model.unregistered(ref, entry.first, cloneNames[ref.serial], nullptr);
                }
            }
            break;
        default: break;
        }
        check(step);
        if (::testing::Test::HasFatalFailure()) break;
    }
    r.DeleteParkedActors(true);
    gameState.gameMode = 0;
    gameState.packedGame = 0;
}

// Many clones behind a definition, destroyed in several orders: the name
// answers the first alive clone that remains (the definition when none
// does), the walks keep creation order, and the name's clones come again.
TEST_F(ActorFixture, DestroyingManyClonesInAnyOrder)
{
    gameState.gameMode = 1;
    ActorRegistry& r = actorRegistry();
    enum Order { FrontFirst, BackFirst, MiddleOut, EveryOtherFirst };
    for (Order order : {FrontFirst, BackFirst, MiddleOut, EveryOtherFirst}) {
        SCOPED_TRACE(int(order));
        Actor* definition = new ActorEdit("ship", nullptr, false, 0, 0, 0);
        std::vector<ActorRef> alive;
        for (int i = 0; i < 300; ++i) {
            Actor* a = new Actor("ship", nullptr, 0, 0, 0, nullptr, true, -1);
            a->Register();
            alive.push_back(a);
        }
        std::vector<size_t> places(alive.size());
        std::iota(places.begin(), places.end(), 0);
        const long middle = long(places.size() / 2);
        if (order == BackFirst) std::reverse(places.begin(), places.end());
        if (order == MiddleOut)
            std::stable_sort(places.begin(), places.end(), [&](size_t a, size_t b) {
                return std::labs(long(a) - middle) < std::labs(long(b) - middle);
            });
        if (order == EveryOtherFirst)
            std::stable_partition(places.begin(), places.end(), [](size_t i) { return i % 2; });
        std::vector<ActorRef> doomed;
        for (size_t i : places) doomed.push_back(alive[i]);
        for (const ActorRef& ref : doomed) {
            delete ref.get();
            alive.erase(std::find(alive.begin(), alive.end(), ref));
            Actor** named = actorRegistry().aliveNames.Find("ship");
            ASSERT_TRUE(named);
            ASSERT_EQ(*named, alive.empty() ? definition : alive.front().get());
            ASSERT_EQ(*actorRegistry().definedNames.Find("ship"), definition);
            ASSERT_EQ(r.CloneCount("ship"), int32_t(alive.size() + 1));
        }
        const GlDynArray<Actor*>* left = r.Clones("ship");
        ASSERT_TRUE(left && left->Count() == 1 && left->At(0) == definition);
        // New clones follow the definition, numbered from the highest left.
        Actor* again[2];
        for (Actor*& a : again) {
            a = new Actor("ship", nullptr, 0, 0, 0, nullptr, true, -1);
            a->Register();
        }
        const std::vector<ActorRef> walked = r.Snapshot();
        std::vector<Actor*> ships;
        for (const ActorRef& ref : walked)
            if (ref.get()->Name() == "ship") ships.push_back(ref.get());
        EXPECT_EQ(ships, (std::vector<Actor*>{definition, again[0], again[1]}));
        EXPECT_EQ(std::string(again[1]->CloneName()), "ship.1");
        EXPECT_EQ(*actorRegistry().aliveNames.Find("ship"), again[1]);
        for (Actor* a : again) delete a;
        delete definition;
        EXPECT_EQ(r.Clones("ship"), nullptr);
    }
    gameState.gameMode = 0;
}

// Actors entering and leaving the view at random, some twice in a row: each
// name's actors in view stay in order of entry, as a plain list keeps them.
TEST_F(ActorFixture, VisionListsKeepTheOrderOfEntry)
{
    ActorRegistry& r = actorRegistry();
    std::vector<Actor*> actors;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(i % 3 ? "ball" : "wall");
        actors.push_back(new ActorEdit(names.back().c_str(), nullptr, false, 0, 0, 0));
    }
    std::map<std::string, std::vector<uint32_t>> model;
    auto serialsOf = [](const std::vector<ActorRef>& refs) {
        std::vector<uint32_t> serials;
        for (const ActorRef& ref : refs) serials.push_back(ref.serial);
        return serials;
    };
    std::mt19937 random(99);
    for (int step = 0; step < 3000; ++step) {
        const size_t i = random() % actors.size();
        Actor* a = actors[i];
        std::vector<uint32_t>& in = model[names[i]];
        const auto at = std::find(in.begin(), in.end(), a->Serial());
        if (random() % 2) {
            r.EnterVision(a);
            if (at == in.end()) in.push_back(a->Serial());
        } else {
            r.LeaveVision(a);
            if (at != in.end()) in.erase(at);
        }
        for (const auto& [name, serials] : model) ASSERT_EQ(serialsOf(r.InVisionOf(name.c_str())), serials) << step;
        size_t walked = 0;
        r.ForEachInVision([&](Actor*) { ++walked; });
        ASSERT_EQ(walked, model["ball"].size() + model["wall"].size()) << step;
        ASSERT_EQ(r.InVision().size(), walked) << step;
    }
    for (Actor* a : actors) r.LeaveVision(a);
    EXPECT_TRUE(r.InVision().empty());
    for (Actor* a : actors) delete a;
}

TEST_F(ActorFixture, RegistryInvariantsUnderRandomChangesInAPackedGame)
{
    randomRegistryChanges(true, 1234, 1500);
}

TEST_F(ActorFixture, RegistryInvariantsUnderRandomChangesWithDefinitions)
{
    randomRegistryChanges(false, 4321, 6000);
}

}  // namespace
