// What each kind of actor answers for each event before its table hears
// of it, in every state the answers depend on.
#include "runtime/world/actor_events.h"
#include "runtime/world/region.h"
#include "tests/runtime/actor_fixture.h"
#include <functional>

namespace {

struct State {
    bool gameMode, packed, alive;
};

// The kinds' answers, each written out on its own as the kind states it.
EventAccess plainAnswer(ActorEvent event, const State& s)
{
    return event == ActorEvent::MouseButtonDown && !s.gameMode ? EventAccess::Ignore : EventAccess::Run;
}

EventAccess noPressAnswer(ActorEvent event, const State& s)
{
    return event == ActorEvent::MouseButtonDown ? EventAccess::Ignore : plainAnswer(event, s);
}

EventAccess editAnswer(ActorEvent event, const State& s)
{
    const EventAccess inGame = s.gameMode ? EventAccess::Run : EventAccess::Ignore;
    switch (event) {
    case ActorEvent::Collision:
    case ActorEvent::Timer:
    case ActorEvent::KeyDown:
    case ActorEvent::KeyUp:
    case ActorEvent::MouseEnter:
    case ActorEvent::MouseLeave: return s.packed && s.alive ? EventAccess::Run : EventAccess::Ignore;
    case ActorEvent::MouseButtonDown: return s.gameMode ? EventAccess::Run : EventAccess::Drag;
    case ActorEvent::MouseButtonUp:
    case ActorEvent::Animation:
    case ActorEvent::AnimationFinish:
    case ActorEvent::PathFinish: return inGame;
    default: return EventAccess::Run;
    }
}

class ActorEvents : public ActorFixture {};

TEST_F(ActorEvents, EachKindAnswersEveryEventInEveryState)
{
    Actor* plain = new Actor("ghost", nullptr, ACTOR_TYPE_SPRITE, 0, 0, nullptr, false, -1);
    Actor* edit = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    Actor* view = new ActorEdit("view", nullptr, true, 0, 0, 0);
    RegionLoad* region = new RegionLoad();
    const struct {
        const char* kind;
        Actor* actor;
        std::function<EventAccess(ActorEvent, const State&)> answer;
    } cases[] = {
        {"plain actor", plain, plainAnswer}, {"actor of the game data", edit, editAnswer},
        {"view", view, editAnswer},          {"region", region, noPressAnswer},
        {"world root", root, noPressAnswer}, {"activation-events frame", root->EventsCanvas(), noPressAnswer},
    };
    for (const auto& c : cases) {
        const bool wasAlive = c.actor->Has(ACTOR_ALIVE);
        for (int bits = 0; bits < 8; ++bits) {
            const State s{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
            gameState.gameMode = s.gameMode;
            gameState.packedGame = s.packed;
            c.actor->Set(ACTOR_ALIVE, s.alive);
            for (int e = 0; e < kActorEventCount; ++e) {
                const ActorEvent event = ActorEvent(e);
                EXPECT_EQ(eventAccess(*c.actor, event), c.answer(event, s))
                    << c.kind << ", event " << e << ", game mode " << s.gameMode << ", packed " << s.packed
                    << ", alive " << s.alive;
                // Only the events the kind rules may be answered other than Run.
                if (!(c.actor->Rules().ruled & eventBit(event))) {
                    EXPECT_EQ(c.answer(event, s), EventAccess::Run) << c.kind << ", event " << e;
                }
            }
        }
        c.actor->Set(ACTOR_ALIVE, wasAlive);
    }
    gameState.gameMode = 0;
    gameState.packedGame = 0;
    delete region;
}

// The kind's rules last as long as the kind's part of the actor: a Destroy
// event's actions, run from the plain actor's destructor, meet the plain
// actor's rules.
TEST_F(ActorEvents, AnActorBeingDestroyedAnswersAsAPlainActor)
{
    struct Answers : ActorActions {
        std::vector<EventAccess> keyDown;
        uint32_t run(Actor& actor, ActorEvent event, uint32_t, const ActorEventArgs&) override
        {
            if (event == ActorEvent::Destroy) keyDown.push_back(eventAccess(actor, ActorEvent::KeyDown));
            return 0;
        }
    } answers;
    StandIn recording(worldServices().actorActions, &answers);
    gameState.gameMode = 1;
    Actor* edit = new ActorEdit("ball", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    edit->SetTable(fakeTable());
    EXPECT_EQ(eventAccess(*edit, ActorEvent::KeyDown), EventAccess::Ignore);  // not a packed game
    delete edit;
    gameState.gameMode = 0;
    EXPECT_EQ(answers.keyDown, std::vector<EventAccess>{EventAccess::Run});
}

}  // namespace
