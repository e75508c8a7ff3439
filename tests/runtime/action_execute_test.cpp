// Running records: each action type reaches its body with the record's
// fields, and the context, deferral and conditional chain around it.
#include "recording_bodies.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "tests/runtime/record_from_image.h"
#include "tools/writer/action_writer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace testdata;

namespace {

// An image of the given type whose target is "T" unless the test names another, which is why so
// many expected lines below carry a T. The setters hand the image back, so a case can go on
// writing fields at their byte offsets.
RecordImage typed(uint16_t type, const std::string& target = "T")
{
    RecordImage r;
    r.type(type).target(target);
    return r;
}

class Execute : public ::testing::Test {
protected:
    // The recorder takes the place of the action bodies for one test at a time, so Execute does
    // its own work while the bodies only note what reached them.
    void SetUp() override { bodiesStandIn.put(eventServices().actionBodies, &bodies); }
    void TearDown() override { bodiesStandIn.restore(); }
    // By default actor 1 is the event actor and actor 2 the collide actor. With both flags off the
    // record counts as coming from its own event list, neither reached through a condition nor
    // handed out by the wait queue.
    void run(stAction& r, Actor* event = fakeActor(1), bool conditional = false, bool fromQueue = false)
    {
        Action::Execute(nullptr, &r, event, fakeActor(2), conditional, fromQueue);
    }
    Recording bodies;
    StandIn<ActionBodies*> bodiesStandIn;
};

}  // namespace

TEST_F(Execute, EachTypeReachesItsBodyWithItsFields)
{
    struct Case {
        RecordImage image;
        const char* call;
    };
    // Volumes arrive as a share of 128: 64 gives 0.5 and 32 gives 0.25. Byte 72 of a sound record
    // selects music, which reports its priority where a sound reports its pan. The physics record
    // holds 0.5 at 96 and 0.75 at 104, yet the body gets the value from 104 first.
    const Case cases[] = {
        {typed(ACTION_CHANGE_ANIMATION).text(72, 32, "walk").u16(104, 5), "anim T walk 5"},
        {typed(ACTION_CHANGE_ANIMATION_DIRECTION).u16(104, 6), "direction T 6"},
        {typed(ACTION_CHANGE_PATH).text(72, 32, "p").u16(104, 2), "path T p 2"},
        {typed(ACTION_COLLISION_STATE).u8(72, 1), "collision T 1"},
        {typed(ACTION_CHANGE_TRANSPARENCY).f64(80, 0.25), "transparency T 0.25"},
        {typed(ACTION_CHANGE_PARENT).text(72, 32, "P"), "parent T P"},
        {typed(ACTION_CHANGE_CURSOR).text(72, 256, "c.bmp").u16(328, 2).u16(330, 3).u16(332, 4).u16(334, 5),
         "cursor T c.bmp 2 3 4 5"},
        {typed(ACTION_CREATE_TIMER).text(72, 32, "tick").u32(104, 70000), "timer T tick 70000"},
        {typed(ACTION_DESTROY_TIMER).text(72, 32, "tick"), "untimer tick"},
        {typed(ACTION_DESTROY_ACTOR).text(72, 32, "Enemy"), "destroy Enemy"},
        {typed(ACTION_CREATE_ACTOR)
             .text(72, 32, "B")
             .text(104, 32, "a")
             .text(136, 32, "P")
             .text(168, 32, "p")
             .u32(596, uint32_t(-3))
             .u32(600, 4)
             .u8(34, 1),
         "create B a P p -3 4 1"},
        {typed(ACTION_PLAY_SOUND).text(73, 256, "s.wav").u16(330, 64).u16(332, 2).u16(336, uint16_t(-5)),
         "sound s.wav 2 -5 0.5"},
        {typed(ACTION_PLAY_SOUND).u8(72, 1).text(73, 256, "m.ogg").u16(330, 32).u16(332, 0).u8(334, 2),
         "music m.ogg 0 2 0.25"},
        {typed(ACTION_VISIBILITY_STATE).u8(72, 2), "visibility T 2"},
        {typed(ACTION_FOLLOW_MOUSE).u16(104, 3), "follow T 3"},
        {typed(ACTION_SET_TEXT).text(72, 256, "hi").text(328, 256, "f.bmp").u16(584, 32).u16(586, 94),
         "text T hi f.bmp 32 94"},
        {typed(ACTION_CHANGE_Z_DEPTH).u32(72, 30000), "depth T 0.5"},
        {typed(ACTION_EVENT_ENABLE).u8(72, 1).u32(76, 8), "enable T 8"},
        {typed(ACTION_EVENT_ENABLE).u32(76, 0xFFFFFFFF), "disable T 4294967295"},
        {typed(ACTION_TO_ANTERIOR_POSITION), "anterior T"},
        {typed(ACTION_MOVE_TO).f64(72, 1.5).f64(80, -2).f64(88, 3).text(96, 32, "Game Center").text(128, 32, "W"),
         "move T 1.5 -2 3 Game Center W"},
        {typed(ACTION_SEND_ACTIVATION_EVENT, "R").text(606, 32, "hero.1"), "activate R"},
        {typed(ACTION_PHYSICAL_RESPONSE).u32(72, 1).u32(76, 4).f64(80, 2).f64(88, 3).f64(96, 0.5).f64(104, 0.75),
         "physics 1 4 2 3 0.75 0.5"},
    };
    for (const Case& c : cases) {
        stAction r = recordFromImage(c.image);
        bodies.calls.clear();
        run(r);
        // Comparing the whole list also catches a second, unwanted call, which a search for the
        // expected line would miss.
        EXPECT_EQ(bodies.calls, std::vector<std::string>{c.call}) << c.call;
    }
    for (uint16_t none : {0, 18, 21, 22, 30, 31, 39, 40, 43, 45, 999}) {
        stAction r = recordFromImage(typed(none));
        run(r);
    }
    stAction noScript = recordFromImage(typed(ACTION_SCRIPT));
    run(noScript);
    bodies.calls.clear();
    // A fake actor's address serves as a non-null script pointer. The expected entry is the bare
    // word "script", so the pointer needs no real script behind it.
    noScript.script = reinterpret_cast<Script*>(fakeActor(3));
    run(noScript);
    EXPECT_EQ(bodies.calls, std::vector<std::string>{"script"});
}

TEST_F(Execute, ActivationRecordsRunOnlyForTheirSender)
{
    stAction r = recordFromImage(typed(ACTION_SEND_ACTIVATION_EVENT, "R").text(606, 32, "hero.1"));
    // The sender's name is stored at 606 and the first test shows "hero.1" matching actor 1. Actor
    // 2 does not match, and a null event actor must be turned away without being read.
    run(r, fakeActor(2));
    run(r, nullptr);
    EXPECT_TRUE(bodies.calls.empty());
}

TEST_F(Execute, MembersOfAConditionalChainRunOnlyThroughIt)
{
    // Byte 35 marks a record as a member of a conditional chain. Destroying a timer logs only the
    // timer's name, so the log shows directly which links ran.
    auto member = [](const char* name) { return typed(ACTION_DESTROY_TIMER).text(72, 32, name).u8(35, 1); };
    struct Case {
        std::vector<RecordImage> chain;  // the first is the condition
        int32_t verdict;
        std::vector<std::string> expected;
    };
    const RecordImage condition = typed(ACTION_CONDITIONAL_SCRIPT).text(72, 32, "exIf");
    const RecordImage plain = typed(ACTION_DESTROY_TIMER).text(72, 32, "plain");
    // The record right after a true condition runs whether or not it is marked, as "plain" does in
    // the third case. After it the chain goes on only through marked records: in the first case
    // "plain" ends it and c is not reached, in the last the second condition does.
    const Case cases[] = {
        {{condition, member("a"), member("b"), plain, member("c")}, 1, {"condition exIf", "untimer a", "untimer b"}},
        {{condition, member("a"), member("b")}, 0, {"condition exIf"}},
        {{condition, plain, member("a")}, 1, {"condition exIf", "untimer plain", "untimer a"}},
        {{condition, member("a"), condition, member("b")}, 1, {"condition exIf", "untimer a"}},
    };
    for (const Case& c : cases) {
        std::vector<stAction> records;
        for (const RecordImage& image : c.chain) records.push_back(recordFromImage(image));
        // Linked only once the vector is full, since growing it moves the records and would leave
        // earlier links pointing at freed memory.
        for (size_t i = 0; i + 1 < records.size(); ++i) records[i].next = &records[i + 1];
        bodies.verdict = c.verdict;
        bodies.calls.clear();
        run(records[0]);
        EXPECT_EQ(bodies.calls, c.expected);
        // From its own event list a member does nothing.
        bodies.calls.clear();
        run(records[1]);
        // In the third case the second record is the unmarked "plain", which does run from its own
        // list, so the check applies to marked records alone.
        if (c.chain[1].bytes[35]) {
            EXPECT_TRUE(bodies.calls.empty());
        }
    }
}

TEST_F(Execute, WaitForFrameRecordsAreQueuedUntilTheQueueRunsThem)
{
    // Target W and victim X differ so that the log tells the two stages apart: queueing notes the
    // target, the body notes the actor to destroy.
    stAction r = recordFromImage(typed(ACTION_DESTROY_ACTOR, "W").text(72, 32, "X").mode(kWaitForFrame));
    run(r);
    EXPECT_EQ(bodies.calls, std::vector<std::string>{"queue W"});
    bodies.calls.clear();
    // The last argument says the queue is the caller. Without it the record would be queued again
    // instead of reaching its body.
    run(r, fakeActor(1), false, true);
    EXPECT_EQ(bodies.calls, std::vector<std::string>{"destroy X"});
    EXPECT_EQ(currentEventActor(), nullptr);
}

TEST_F(Execute, ANestedActionGivesTheOuterContextBack)
{
    stAction inner = recordFromImage(typed(ACTION_DESTROY_ACTOR).text(72, 32, "inner"));
    stAction outer = recordFromImage(typed(ACTION_DESTROY_ACTOR).text(72, 32, "outer"));
    std::vector<Actor*> seen;
    bodies.duringBody = [&] {
        seen.push_back(currentEventActor());
        seen.push_back(currentCollideActor());
        // The outer call is already logged when the hook runs, so a count of 1 means the outer
        // body. Inside the inner body the count is 2, which stops the hook from nesting further.
        if (bodies.calls.size() == 1) Action::Execute(nullptr, &inner, fakeActor(5), nullptr, false, false);
        seen.push_back(currentEventActor());
    };
    EXPECT_EQ(currentEventActor(), nullptr);
    run(outer);
    const std::vector<Actor*> expected = {fakeActor(1), fakeActor(2),                // outer
                                          fakeActor(5), nullptr,      fakeActor(5),  // inner
                                          fakeActor(1)};                             // outer again
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(currentEventActor(), nullptr);
    EXPECT_EQ(currentCollideActor(), nullptr);
}

TEST_F(Execute, ActionsThatKeepNestingStop)
{
    stAction r = recordFromImage(typed(ACTION_DESTROY_ACTOR).text(72, 32, "again"));
    // The body runs its own record again without end, so only the limit inside Execute stops the
    // recursion. The outermost run counts towards it: exactly kMaxActionNesting bodies are logged.
    bodies.duringBody = [&] { Action::Execute(nullptr, &r, fakeActor(1), nullptr, false, false); };
    run(r);
    EXPECT_EQ(bodies.calls.size(), size_t(kMaxActionNesting));
    EXPECT_EQ(currentEventActor(), nullptr);
}
